/*
 * Converts between Modbus TCP frames and plain values with shifts, high byte first, so the result
 * does not depend on the host's byte order; no state is kept between calls.
 */
#include "mbap.h"

#include <algorithm>
#include <stdexcept>

#include "rtu/modbus_codes.h"

namespace mbtcp {
namespace {

std::uint8_t High(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8U); }
std::uint8_t Low(std::uint16_t value) { return static_cast<std::uint8_t>(value & 0xFFU); }
std::uint16_t Word(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8U | bytes[1]);
}

}  // namespace

RequestFrame EncodeRead(std::uint16_t transaction, const rtu::ReadRequest& request) {
  if (!rtu::IsValid(request)) {
    throw std::invalid_argument("read request out of range");
  }
  // The 6 counts the bytes after it: unit 1, function 1, start 2, count 2.
  return {High(transaction),
          Low(transaction),
          0,
          0,
          0,
          6,
          request.slave,
          rtu::function::kReadHoldingRegisters,
          High(request.start),
          Low(request.start),
          High(request.count),
          Low(request.count)};
}

std::vector<std::uint8_t> Frame(std::uint16_t transaction, const std::uint8_t* unit_and_pdu,
                                std::size_t length) {
  const auto follows = static_cast<std::uint16_t>(length);
  // Starts zeroed, so the protocol id in bytes 2 and 3 needs no write. length includes the unit id
  // and must fit 16 bits.
  std::vector<std::uint8_t> frame(6 + length);
  frame[0] = High(transaction);
  frame[1] = Low(transaction);
  frame[4] = High(follows);
  frame[5] = Low(follows);
  std::copy(unit_and_pdu, unit_and_pdu + length, frame.begin() + 6);
  return frame;
}

std::optional<Header> ParseHeader(const std::uint8_t* bytes, std::size_t length) {
  if (length < kHeaderLength) {
    return std::nullopt;
  }
  // Fields are taken as they come; Header::Plausible judges them.
  return Header{Word(bytes), Word(bytes + 2), Word(bytes + 4), bytes[6]};
}

}  // namespace mbtcp
