/*
 * Checks how comma lists and number sets are parsed and how a set is written back as text. Refused
 * input gives an empty optional, and accepted sets come out rising and without duplicates.
 */
#include "cli/value_lists.h"

#include <gtest/gtest.h>

namespace {

using Numbers = std::vector<long long>;

TEST(ValueLists, CommaItemsRefuseEmptyItems) {
  EXPECT_EQ(cli::CommaItems("none"), std::vector<std::string>{"none"});
  EXPECT_EQ(cli::CommaItems("9600,19200"), (std::vector<std::string>{"9600", "19200"}));
  // Empty text counts as one empty item and is refused like a gap at either end or in the middle.
  for (const char* bad : {"", ",", "9600,", ",9600", "9600,,19200"}) {
    EXPECT_FALSE(cli::CommaItems(bad)) << '"' << bad << '"';
  }
}

TEST(ValueLists, NumberSetsTakeNumbersAndRanges) {
  const struct {
    const char* text;
    std::optional<Numbers> numbers;
  } kCases[] = {
      {"5", Numbers{5}},
      {"1,2,5", Numbers{1, 2, 5}},
      {"1-4", Numbers{1, 2, 3, 4}},
      {"7,1-3,2", Numbers{1, 2, 3, 7}},  // rising, each once
      {"3-3", Numbers{3}},
      {"1-247", {}},  // past max
      {"0", {}},
      {"4-2", {}},
      {"1-", {}},
      {"-3", {}},
      {"1--3", {}},
      {"1,,2", {}},
      {"a", {}},
      {"1-2-3", {}},
      {" 1", {}},
  };
  for (const auto& c : kCases) {
    // The limits are 1 and 200, so "1-247" is refused as a whole and not cut off at 200.
    EXPECT_EQ(cli::WholeNumberSet(c.text, 1, 200), c.numbers) << '"' << c.text << '"';
  }
}

TEST(ValueLists, RangeTextIsReadBackAsTheSameSet) {
  for (const Numbers& set :
       {Numbers{1}, Numbers{1, 2, 3, 4}, Numbers{1, 2, 5, 7, 8, 9, 20}, Numbers{3, 5, 7}}) {
    const std::string text = cli::RangeText(set);
    EXPECT_EQ(cli::WholeNumberSet(text, 1, 247), set) << text;
  }
  // Two neighbours stay separate, as in "1,2"; the run 7, 8, 9 is long enough for a dash.
  EXPECT_EQ(cli::RangeText({1, 2, 5, 7, 8, 9}), "1,2,5,7-9");
  EXPECT_EQ(cli::RangeText({}), "");
}

}  // namespace
