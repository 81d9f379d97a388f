#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace history {

using Cell = std::variant<std::int64_t, double, std::string>;

struct ColumnHead {
  std::string name;
  std::string unit;  // empty: none
};

// Rows of one table in one of the output formats, written as they come.
class TableWriter {
 public:
  virtual ~TableWriter() = default;
  virtual void Row(const std::vector<Cell>& cells) = 0;
  // Writes what is held back; called once after the last row.
  virtual void Finish() {}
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
// digits that read back as the stored value's scaled figure (27.5, 28.1).
std::string NumberText(double value);

}  // namespace history
