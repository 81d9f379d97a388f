/*
 * Computes the CRC with tables built at compile time. Crc16 takes four bytes per step and the last
 * one to three singly; AppendCrc and HasValidCrc put the result on the wire and check it there,
 * low byte first.
 */
#include "crc16.h"

#include <array>

namespace rtu {
namespace {

constexpr std::uint16_t kPolynomial = 0xA001;

using Table = std::array<std::uint16_t, 256>;

// kTables[0] is the byte-at-a-time table; kTables[k] is the CRC of a byte
// followed by k zero bytes, so four bytes are taken in one step.
constexpr std::array<Table, 4> MakeTables() {
  std::array<Table, 4> tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned crc = byte;
    for (int bit = 0; bit < 8; ++bit) {
      // The polynomial is reflected, so bits leave at the low end. Byte 1 ends up as 0xC0C1.
      crc = (crc & 1U) != 0 ? (crc >> 1U) ^ kPolynomial : crc >> 1U;
    }
    tables[0][byte] = static_cast<std::uint16_t>(crc);
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      const unsigned previous = tables[k - 1][byte];
      // This is the single-byte step of Crc16 with a zero byte as data.
      tables[k][byte] = static_cast<std::uint16_t>((previous >> 8U) ^ tables[0][previous & 0xFFU]);
    }
  }
  return tables;
}

constexpr std::array<Table, 4> kTables = MakeTables();

}  // namespace

std::uint16_t Crc16(const std::uint8_t* data, std::size_t length) {
  unsigned crc = 0xFFFF;
  const std::uint8_t* const end = data + length;
  for (; end - data >= 4; data += 4) {
    // The 16-bit CRC reaches only into the first two bytes. Byte 0 has three more after it, hence
    // kTables[3].
    const unsigned low = crc ^ (data[0] | static_cast<unsigned>(data[1]) << 8U);
    crc =
        kTables[3][low & 0xFFU] ^ kTables[2][low >> 8U] ^ kTables[1][data[2]] ^ kTables[0][data[3]];
  }
  for (; data != end; ++data) {
    crc = (crc >> 8U) ^ kTables[0][(crc ^ *data) & 0xFFU];
  }
  return static_cast<std::uint16_t>(crc);
}

// The buffer needs room for length + 2 bytes.
void AppendCrc(std::uint8_t* data, std::size_t length) {
  const std::uint16_t crc = Crc16(data, length);
  data[length] = static_cast<std::uint8_t>(crc & 0xFFU);
  data[length + 1] = static_cast<std::uint8_t>(crc >> 8U);
}

bool HasValidCrc(const std::uint8_t* frame, std::size_t length) {
  // Keeps length - 2 from wrapping around.
  if (length < 2) {
    return false;
  }
  const std::uint16_t crc = Crc16(frame, length - 2);
  return frame[length - 2] == (crc & 0xFFU) && frame[length - 1] == (crc >> 8U);
}

}  // namespace rtu
