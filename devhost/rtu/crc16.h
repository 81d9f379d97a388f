#pragma once

#include <cstddef>
#include <cstdint>

namespace rtu {

// CRC-16 of the Modbus serial line (init 0xFFFF, reflected polynomial 0xA001).
std::uint16_t Crc16(const std::uint8_t* data, std::size_t length);

// Writes the CRC of data[0, length) to data[length] (low byte) and data[length + 1].
void AppendCrc(std::uint8_t* data, std::size_t length);

// True if the last two bytes of frame[0, length) are the CRC of the bytes before them.
bool HasValidCrc(const std::uint8_t* frame, std::size_t length);

}  // namespace rtu
