#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "rtu/crc16.h"
#include "rtu/modbus_codes.h"
#include "rtu/read_request.h"

using Bytes = std::vector<std::uint8_t>;

// The bytes followed by their CRC.
inline Bytes WithCrc(Bytes body) {
  body.resize(body.size() + rtu::kCrcLength);
  rtu::AppendCrc(body.data(), body.size() - rtu::kCrcLength);
  return body;
}

// A well-formed register reply.
inline Bytes RegisterReply(std::uint8_t slave, const std::vector<std::uint16_t>& values,
                           std::uint8_t function = rtu::function::kReadHoldingRegisters) {
  Bytes body = {slave, function, static_cast<std::uint8_t>(2 * values.size())};
  for (const std::uint16_t value : values) {
    body.push_back(static_cast<std::uint8_t>(value >> 8U));
    body.push_back(static_cast<std::uint8_t>(value & 0xFFU));
  }
  return WithCrc(body);
}

// The frame with one bit of the byte at index flipped.
inline Bytes Corrupted(Bytes frame, std::size_t index) {
  frame.at(index) ^= 0x01;
  return frame;
}

// The request frame as a byte string.
inline Bytes RequestBytes(const rtu::ReadRequest& request) {
  const rtu::RequestFrame frame = rtu::Encode(request);
  return {frame.begin(), frame.end()};
}

// The request a frame on the line carries, if it is a read of holding
// registers with a good CRC.
inline std::optional<rtu::ReadRequest> DecodeRequest(const std::uint8_t* frame,
                                                     std::size_t length) {
  if (length != sizeof(rtu::RequestFrame) || frame[1] != rtu::function::kReadHoldingRegisters ||
      !rtu::HasValidCrc(frame, length)) {
    return std::nullopt;
  }
  const auto word = [frame](std::size_t at) {
    return static_cast<std::uint16_t>(frame[at] << 8U | frame[at + 1]);
  };
  return rtu::ReadRequest{frame[0], word(2), word(4)};
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}
