#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rtu {

// One read of holding registers from one slave.
struct ReadRequest {
  std::uint8_t slave = 0;   // slave address, 1..247
  std::uint16_t start = 0;  // first register address, as sent on the wire
  std::uint16_t count = 0;  // registers to read, 1..125
};

// The request frame on the wire: slave, function, start, count, CRC.
using RequestFrame = std::array<std::uint8_t, 8>;

// True if the slave address and register count are within the line's limits.
bool IsValid(const ReadRequest& request);

// Builds the frame of a valid request; throws std::invalid_argument otherwise.
RequestFrame Encode(const ReadRequest& request);

// Length of the good reply to a request: slave, function, byte count, registers, CRC.
std::size_t ReplyLength(const ReadRequest& request);

}  // namespace rtu
