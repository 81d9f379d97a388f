#include "json_text.h"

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

}  // namespace
