#include "mqtt/text_numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Texts that begin alike, an empty one and one given again: each keeps its
// own number and reads back whole, wherever it sorts.
TEST(TextNumbers, EachTextHasOneNumberAndReadsBackWhole) {
  mqtt::TextNumbers numbers;
  const std::vector<std::string> given = {"超速", "ab", "a", "", "abc", "超", "ab"};
  std::vector<std::uint32_t> got;
  for (const std::string& text : given) {
    got.push_back(numbers.Number(text));
  }
  EXPECT_EQ(got, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 1}));
  EXPECT_EQ(numbers.Count(), 6U);
  for (std::size_t i = 0; i < given.size(); ++i) {
    EXPECT_EQ(numbers.Text(got[i]), given[i]) << i;
  }
}

}  // namespace
