/*
 * Checks the CRC code against two independent references, frames with known checksums and a slow
 * bit-by-bit calculation, then checks appending and refusal. The known frames serve twice: they
 * must pass as they stand and fail with any one bit changed.
 */
#include "rtu/crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Frames from the Modbus literature, CRC included as sent (low byte first).
const std::vector<std::vector<std::uint8_t>> kPublishedFrames = {
    {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD},  // read 10 registers from slave 1
    {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87},  // read 3 registers at 107 of slave 17
    {0x11, 0x03, 0x06, 0xAE, 0x41, 0x56, 0x52, 0x43, 0x40, 0x49, 0xAD},  // its reply
    {0x01, 0x83, 0x02, 0xC0, 0xF1},                                      // exception 2
    {0x02, 0x07, 0x41, 0x12},  // the serial-line guide's CRC example
};

TEST(Crc16, MatchesPublishedFrames) {
  for (const auto& frame : kPublishedFrames) {
    // The last two bytes are the CRC itself and stay out of the sum.
    const std::uint16_t crc = rtu::Crc16(frame.data(), frame.size() - 2);
    EXPECT_EQ(crc & 0xFF, frame[frame.size() - 2]);
    EXPECT_EQ(crc >> 8, frame[frame.size() - 1]);
    EXPECT_TRUE(rtu::HasValidCrc(frame.data(), frame.size()));
  }
}

// The CRC a bit at a time, as the serial-line guide defines it.
std::uint16_t BitwiseCrc(const std::vector<std::uint8_t>& bytes) {
  unsigned crc = 0xFFFF;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      // The register shifts right, so 0xA001 is the polynomial 0x8005 with its bits reversed. For
      // example, 0x0001 becomes 0xA001 and 0x0002 becomes 0x0001.
      crc = (crc & 1U) != 0 ? (crc >> 1U) ^ 0xA001U : crc >> 1U;
    }
  }
  return static_cast<std::uint16_t>(crc);
}

TEST(Crc16, MatchesTheBitwiseDefinitionAtEveryLength) {
  std::vector<std::uint8_t> bytes;
  unsigned seed = 12345;
  for (std::size_t length = 0; length <= 260; ++length) {
    // The byte is added after the comparison, so the first pass covers empty input, where the
    // result is the start value 0xFFFF.
    EXPECT_EQ(rtu::Crc16(bytes.data(), bytes.size()), BitwiseCrc(bytes)) << "length " << length;
    // A fixed seed and unsigned wrap-around give the same bytes on every run.
    seed = seed * 1103515245U + 12345U;
    bytes.push_back(static_cast<std::uint8_t>(seed >> 16U));
  }
}

TEST(Crc16, AppendWritesLowByteFirst) {
  std::uint8_t frame[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
  // AppendCrc writes past the given length, so the buffer needs two spare bytes after the six.
  rtu::AppendCrc(frame, 6);
  EXPECT_EQ(frame[6], 0xC5);
  EXPECT_EQ(frame[7], 0xCD);
}

TEST(Crc16, AnySingleBitFlipIsDetected) {
  for (const auto& published : kPublishedFrames) {
    // The count includes the CRC's own bits. Bit 13, for example, is mask 0x20 in byte 1.
    for (std::size_t bit = 0; bit < 8 * published.size(); ++bit) {
      auto frame = published;
      frame[bit / 8] = static_cast<std::uint8_t>(frame[bit / 8] ^ (1U << (bit % 8)));
      EXPECT_FALSE(rtu::HasValidCrc(frame.data(), frame.size())) << "bit " << bit;
    }
  }
}

TEST(Crc16, TooShortFrameIsInvalid) {
  const std::uint8_t one = 0xFF;
  // One byte cannot even hold the two-byte CRC.
  EXPECT_FALSE(rtu::HasValidCrc(&one, 1));
}

}  // namespace
