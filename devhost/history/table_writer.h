#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace history {

using Cell = std::variant<std::int64_t, double, std::string>;

struct ColumnHead {
  std::string name;
  std::string unit;  // empty: none
};

// Rows of one table in one of the output formats, written as they come: a
// row is its cells in the order of the heads, one call each, then EndRow.
class TableWriter {
 public:
  virtual ~TableWriter() = default;
  virtual void Whole(std::int64_t value) = 0;
  // As NumberText writes it.
  virtual void Number(double value) = 0;
  // The text is only read during the call.
  virtual void Text(std::string_view text) = 0;
  virtual void EndRow() = 0;
  // Writes what is held back; called once after the last row.
  virtual void Finish() = 0;

  // The row of those cells.
  void Row(const std::vector<Cell>& cells);
};

enum class Format { kText, kCsv, kJsonLines };

// kCsv: RFC 4180 (CRLF, fields quoted when they hold a comma, quote or line
// break), a header line with the unit after each name: "battery_voltage (V)".
// kJsonLines: one object per row keyed by the column names.
// kText: columns padded to their widest cell, the header first; held until
// Finish.
std::unique_ptr<TableWriter> MakeWriter(Format format, std::ostream& out,
                                        const std::vector<ColumnHead>& heads);

// A number as written: whole numbers without a point, others in the fewest
// digits that read back as the stored value's scaled figure (27.5, 28.1):
// printf's "%.10g".
std::string NumberText(double value);
// The same at to, which has kMostNumberText bytes of room; returns its end.
inline constexpr std::size_t kMostNumberText = 32;
char* WriteNumberText(char* to, double value);

}  // namespace history
