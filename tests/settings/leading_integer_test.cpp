/*
 * Checks LeadingInteger against a table of texts covering blanks, signs, trailing characters,
 * missing digits and both ends of the int range.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "device_settings.h"

namespace {

struct TextCase {
  std::string text;
  int expected;
};

TEST(LeadingInteger, ReadsLikeAtoiAndClampsOutOfRange) {
  // The last text is given an explicit length of 3, which keeps the NUL and the 9 in the string;
  // reading must stop at the NUL and give 5.
  const TextCase cases[] = {
      {"3", 3},
      {" 3x", 3},
      {"\t\n 42", 42},
      {"-2", -2},
      {"+7", 7},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"3.9", 3},
      {"0x10", 0},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", INT_MAX},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
      {"999999999999999999999999", INT_MAX},
      {std::string("5\0"
                   "9",
                   3),
       5},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(LeadingInteger(c.text), c.expected) << '"' << c.text << '"';
  }
}

}  // namespace
