/*
 * Checks that both number parsers take the whole text or nothing: an empty optional stands for
 * malformed text and for a value outside the inclusive limits alike.
 */
#include "cli/numbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(Numbers, WholeNumbersAreDecimalDigitsInRange) {
  const struct {
    const char* text;
    std::optional<long long> value;
  } kCases[] = {
      {"0", 0},     {"247", 247}, {"-5", -5},  {"007", 7},
      {"248", {}},  {"-6", {}},   {"", {}},    {"-", {}},
      {"+5", {}},   {" 5", {}},   {"5 ", {}},  {"12abc", {}},
      {"0x10", {}}, {"1e3", {}},  {"1.0", {}}, {"99999999999999999999", {}},
  };
  for (const auto& c : kCases) {
    // The limits are -5 and 247, so the table holds both ends and the first value beyond each, -6
    // and 248.
    EXPECT_EQ(cli::WholeNumber(c.text, -5, 247), c.value) << '"' << c.text << '"';
  }
  // This value needs all 32 bits unsigned, so a result narrowed to a signed 32-bit type would not
  // compare equal.
  EXPECT_EQ(cli::WholeNumber("4294967295", 0, 4294967295LL), 4294967295LL);
}

TEST(Numbers, NumbersAreFiniteAndInRange) {
  const struct {
    const char* text;
    std::optional<double> value;
  } kCases[] = {
      {"0", 0.0},    {"0.5", 0.5},  {"86400", 86400.0}, {"1e2", 100.0},  {"-1", {}},
      {"86401", {}}, {"nan", {}},   {"inf", {}},        {"", {}},        {"1s", {}},
      {"0x10", {}},  {"0x1p4", {}}, {" 5", {}},         {"+5", {}},      {".5", {}},
      {"5.", {}},    {"1e", {}},    {"2.5e-1", 0.25},   {"1E+2", 100.0}, {"-0", 0.0},
  };
  for (const auto& c : kCases) {
    // Negative zero compares equal to 0.0, so "-0" is within the lower limit while "-1" is not.
    EXPECT_EQ(cli::Number(c.text, 0.0, 86400.0), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
