#include "services/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// JSON text is UTF-8: each ill-formed part of a string is one U+FFFD.
TEST(JsonQuoted, KeepsWellFormedUtf8AndReplacesEachIllFormedPart) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"\xE5\x8F\x91\xE7\x94\xB5", "\xE5\x8F\x91\xE7\x94\xB5"},  // two CJK characters
      {"\xC3\xA9\xF0\x9F\x94\x8B", "\xC3\xA9\xF0\x9F\x94\x8B"},  // two- and four-byte forms
      {"a\x80"
       "b",
       "a" + kFffd + "b"},                                  // lone continuation
      {"\xC0\xAF", kFffd + kFffd},                          // overlong slash
      {"\xE0\x80\xAF", kFffd + kFffd + kFffd},              // overlong three-byte
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\xE5\x8F"
       "A",
       kFffd + "A"},               // cut short by ASCII
      {"x\xE5\x8F", "x" + kFffd},  // cut short by the end
      {"\xFF\xFE", kFffd + kFffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(services::JsonQuoted(c.in), '"' + c.out + '"') << c.in;
  }
}

// Plain text is copied eight bytes at a time: whatever must be escaped or
// replaced is found at every place of a run, and the rest is kept.
TEST(JsonQuoted, FindsWhatNeedsEscapingAnywhereInALongRun) {
  const struct {
    std::string in;
    std::string out;
  } specials[] = {
      {"\"", "\\\""},  {"\\", "\\\\"},           {std::string(1, '\0'), "\\u0000"},
      {"\n", "\\n"},   {"\x1F", "\\u001f"},      {"\x7F", "\x7F"},
      {" ", " "},      {"\xC3\xA9", "\xC3\xA9"}, {"\xE6\xB2\xB9", "\xE6\xB2\xB9"},
      {"\xFF", kFffd}, {"\xE6\xB2", kFffd},
  };
  for (const auto& special : specials) {
    for (std::size_t at = 0; at <= 17; ++at) {
      const std::string before(at, 'a');
      const std::string after(17 - at, 'z');
      EXPECT_EQ(services::JsonQuoted(before + special.in + after),
                '"' + before + special.out + after + '"')
          << "at " << at << ": " << special.out;
    }
  }
}

}  // namespace
