/*
 * Turns a read request into its eight-byte frame and computes how long the good reply will be.
 * Encode checks the ranges first, so no frame is built from an invalid request.
 */
#include "read_request.h"

#include <stdexcept>

#include "crc16.h"
#include "modbus_codes.h"

namespace rtu {
namespace {

std::uint8_t High(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8U); }
std::uint8_t Low(std::uint16_t value) { return static_cast<std::uint8_t>(value & 0xFFU); }

}  // namespace

bool IsValid(const ReadRequest& request) {
  return request.slave >= kMinSlave && request.slave <= kMaxSlave && request.count >= 1 &&
         request.count <= kMaxReadRegisters;
}

RequestFrame Encode(const ReadRequest& request) {
  if (!IsValid(request)) {
    throw std::invalid_argument("read request out of range");
  }
  // Registers go high byte first: slave 1, start 16, count 2 gives 01 03 00 10 00 02, then the
  // CRC.
  RequestFrame frame = {request.slave,       function::kReadHoldingRegisters,
                        High(request.start), Low(request.start),
                        High(request.count), Low(request.count)};
  AppendCrc(frame.data(), frame.size() - kCrcLength);
  return frame;
}

std::size_t ReplyLength(const ReadRequest& request) {
  // Two registers give 3 + 4 + 2 = 9 bytes.
  return 3 + 2 * std::size_t{request.count} + kCrcLength;
}

}  // namespace rtu
