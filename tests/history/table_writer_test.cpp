/*
 * Checks the CSV, JSON lines and plain text forms of one three-column table, and the spelling of
 * numbers. Written takes a writer through its rows and then Finish, and returns what reached the
 * stream. The CSV and JSON tests share kRows, the text test brings its own rows, and the number
 * test calls NumberText directly.
 */
#include "history/table_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using history::Cell;
using history::Format;

std::string Written(Format format, const std::vector<std::vector<Cell>>& rows) {
  std::ostringstream out;
  const auto writer =
      history::MakeWriter(format, out, {{"name", ""}, {"battery", "V"}, {"count", ""}});
  for (const auto& row : rows) {
    writer->Row(row);
  }
  // Must come before the text is taken: padding depends on the widest cell, known only after the
  // last row.
  writer->Finish();
  return out.str();
}

const std::vector<std::vector<Cell>> kRows = {
    {std::string("plain"), 27.5, std::int64_t{-3}},
    {std::string("L1 low, breaker open"), 28.100000000000001, std::int64_t{0}},
    {std::string("say \"hi\""), 0.0, std::int64_t{4294967295}},
    {std::string("two\nlines"), -12.3, std::int64_t{1}},
    {std::string("超速"), 1500.0, std::int64_t{2}},
};

TEST(TableWriter, CsvQuotesOnlyWhatNeedsItAndNamesUnits) {
  EXPECT_EQ(Written(Format::kCsv, kRows),
            "name,battery (V),count\r\n"
            "plain,27.5,-3\r\n"
            "\"L1 low, breaker open\",28.1,0\r\n"
            "\"say \"\"hi\"\"\",0,4294967295\r\n"
            "\"two\nlines\",-12.3,1\r\n"
            "超速,1500,2\r\n");
}

TEST(TableWriter, JsonLinesKeyEachRowByName) {
  // Keys are the bare column names; the unit V appears in the CSV and text headers but not here.
  EXPECT_EQ(Written(Format::kJsonLines, kRows),
            "{\"name\":\"plain\",\"battery\":27.5,\"count\":-3}\n"
            "{\"name\":\"L1 low, breaker open\",\"battery\":28.1,\"count\":0}\n"
            "{\"name\":\"say \\\"hi\\\"\",\"battery\":0,\"count\":4294967295}\n"
            "{\"name\":\"two\\nlines\",\"battery\":-12.3,\"count\":1}\n"
            "{\"name\":\"超速\",\"battery\":1500,\"count\":2}\n");
}

TEST(TableWriter, TextPadsColumnsToTheirWidestCell) {
  // Width is counted in characters, not UTF-8 bytes: 超速 is six bytes but gets nine spaces, filling
  // the same 11 places as overspeed and its two.
  EXPECT_EQ(Written(Format::kText, {{std::string("超速"), 27.5, std::int64_t{1}},
                                    {std::string("overspeed"), 1500.0, std::int64_t{22}}}),
            "name       battery (V)  count\n"
            "超速         27.5         1\n"
            "overspeed  1500         22\n");
}

// NumberText is printf's "%.10g": scaled record values of every size, and
// what has more digits than ten or an exponent.
TEST(TableWriter, NumbersAreWrittenAsPrintfWritesThem) {
  // Includes the edges of the format: 9999999999.5 rounds up to an eleventh digit and becomes
  // 1e+10, and negative zero keeps its sign as -0.
  std::vector<double> values = {0.0,      -0.0,         1e-5,  123456789012.0, 1e15,
                                2.5e-300, 1e300,        0.1,   1.0 / 3,        -2.0 / 3,
                                1e10,     9999999999.5, 4.0e9, -1e-7};
  for (const double scale : {1.0, 0.1, 0.01, 0.001, 0.5, 10.0}) {
    for (std::int64_t stored = -70000; stored <= 70000; stored += 37) {
      values.push_back(static_cast<double>(stored) * scale);
    }
    // The largest unsigned 32-bit value: at scale 0.001 it fills exactly ten digits, 4294967.295,
    // and at scale 10 it needs an exponent, 4.294967295e+10.
    values.push_back(4294967295.0 * scale);
  }
  for (const double value : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.10g", value);
    ASSERT_EQ(history::NumberText(value), expected) << value;
  }
}

}  // namespace
