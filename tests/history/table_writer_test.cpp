#include "history/table_writer.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(Written(Format::kJsonLines, kRows),
            "{\"name\":\"plain\",\"battery\":27.5,\"count\":-3}\n"
            "{\"name\":\"L1 low, breaker open\",\"battery\":28.1,\"count\":0}\n"
            "{\"name\":\"say \\\"hi\\\"\",\"battery\":0,\"count\":4294967295}\n"
            "{\"name\":\"two\\nlines\",\"battery\":-12.3,\"count\":1}\n"
            "{\"name\":\"超速\",\"battery\":1500,\"count\":2}\n");
}

TEST(TableWriter, TextPadsColumnsToTheirWidestCell) {
  EXPECT_EQ(Written(Format::kText, {{std::string("超速"), 27.5, std::int64_t{1}},
                                    {std::string("overspeed"), 1500.0, std::int64_t{22}}}),
            "name       battery (V)  count\n"
            "超速         27.5         1\n"
            "overspeed  1500         22\n");
}

}  // namespace
