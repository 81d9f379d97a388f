/*
 * Checks how a read request becomes its eight-byte frame, which requests Encode refuses by
 * throwing and IsValid by returning false, and how long a reply is.
 */
#include "rtu/read_request.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct EncodeCase {
  rtu::ReadRequest request;
  rtu::RequestFrame frame;
};

const EncodeCase kEncodeCases[] = {
    {{0x01, 0x0000, 10}, {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}},
    {{0x11, 0x006B, 3}, {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87}},
};

TEST(ReadRequest, EncodesPublishedRequests) {
  for (const EncodeCase& test : kEncodeCases) {
    EXPECT_EQ(rtu::Encode(test.request), test.frame);
  }
}

TEST(ReadRequest, SendsStartAndCountBigEndianUnchanged) {
  const rtu::RequestFrame frame = rtu::Encode({247, 0xABCD, 125});
  EXPECT_EQ(frame[0], 247);
  EXPECT_EQ(frame[2], 0xAB);
  EXPECT_EQ(frame[3], 0xCD);
  EXPECT_EQ(frame[4], 0x00);
  EXPECT_EQ(frame[5], 125);
}

TEST(ReadRequest, RejectsOutOfRange) {
  // Each row breaks one limit by one: slave 1 to 247, count 1 to 125.
  const rtu::ReadRequest invalid[] = {{0, 0, 1}, {248, 0, 1}, {1, 0, 0}, {1, 0, 126}};
  for (const rtu::ReadRequest& request : invalid) {
    EXPECT_FALSE(rtu::IsValid(request));
    EXPECT_THROW(rtu::Encode(request), std::invalid_argument);
  }
  EXPECT_TRUE(rtu::IsValid({1, 0xFFFF, 1}));
}

TEST(ReadRequest, ReplyLengthCoversHeaderRegistersAndCrc) {
  // Three header bytes, two per register, two of CRC: 3 + 2 x 125 + 2 = 255.
  EXPECT_EQ(rtu::ReplyLength({1, 0, 1}), 7U);
  EXPECT_EQ(rtu::ReplyLength({1, 0, 125}), 255U);
}

}  // namespace
