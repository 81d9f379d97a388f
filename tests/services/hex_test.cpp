/*
 * Checks the hex text of LowerHex and of the JSON member written by AddHex against digits printed
 * by snprintf, over all 256 byte values.
 */
#include "services/hex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "services/json_text.h"

namespace {

std::vector<unsigned char> EveryByte() {
  std::vector<unsigned char> bytes;
  // The counter is wider than a byte: an unsigned char would wrap to 0 after 255 and the loop
  // would not end.
  for (unsigned byte = 0; byte < 256; ++byte) {
    bytes.push_back(static_cast<unsigned char>(byte));
  }
  return bytes;
}

std::string Printed(const std::vector<unsigned char>& bytes) {
  std::string text;
  for (const unsigned char byte : bytes) {
    // Room for two digits and the terminating zero; a byte of 10 prints as "0a".
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

TEST(LowerHex, EveryByteIsItsTwoDigits) {
  EXPECT_EQ(services::LowerHex(EveryByte()), Printed(EveryByte()));
  EXPECT_EQ(services::LowerHex({}), "");
}

// The record member is the same text as a string member of LowerHex's.
TEST(LowerHex, JsonMemberIsTheQuotedDigits) {
  const std::vector<unsigned char> record = EveryByte();
  services::JsonObjectText hex;
  services::JsonObjectText quoted;
  // Members on both sides of the hex one bring the separators into the comparison.
  hex.Add("id", 1).AddHex("record", record).Add("after", true);
  quoted.Add("id", 1).Add("record", services::LowerHex(record)).Add("after", true);
  EXPECT_EQ(hex.Text(), quoted.Text());
  EXPECT_NE(hex.Text().find('"' + Printed(record) + '"'), std::string::npos);
}

}  // namespace
