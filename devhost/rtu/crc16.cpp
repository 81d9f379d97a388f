#include "crc16.h"

#include <array>

namespace rtu {
namespace {

constexpr std::uint16_t kPolynomial = 0xA001;

constexpr std::array<std::uint16_t, 256> MakeTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned byte = 0; byte < table.size(); ++byte) {
    unsigned crc = byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1U) != 0 ? (crc >> 1U) ^ kPolynomial : crc >> 1U;
    }
    table[byte] = static_cast<std::uint16_t>(crc);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();

}  // namespace

std::uint16_t Crc16(const std::uint8_t* data, std::size_t length) {
  unsigned crc = 0xFFFF;
  for (std::size_t i = 0; i < length; ++i) {
    crc = (crc >> 8U) ^ kTable[(crc ^ data[i]) & 0xFFU];
  }
  return static_cast<std::uint16_t>(crc);
}

void AppendCrc(std::uint8_t* data, std::size_t length) {
  const std::uint16_t crc = Crc16(data, length);
  data[length] = static_cast<std::uint8_t>(crc & 0xFFU);
  data[length + 1] = static_cast<std::uint8_t>(crc >> 8U);
}

bool HasValidCrc(const std::uint8_t* frame, std::size_t length) {
  if (length < 2) {
    return false;
  }
  const std::uint16_t crc = Crc16(frame, length - 2);
  return frame[length - 2] == (crc & 0xFFU) && frame[length - 1] == (crc >> 8U);
}

}  // namespace rtu
