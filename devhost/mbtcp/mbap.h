#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "rtu/read_request.h"

// The MBAP framing of Modbus TCP: a 7-byte header (transaction id, protocol
// id 0, the length of what follows, the unit id) ahead of the PDU, no CRC.
namespace mbtcp {

constexpr std::size_t kHeaderLength = 7;
constexpr std::size_t kMaxPduLength = 253;
// The request frame: header, function, start, count.
using RequestFrame = std::array<std::uint8_t, kHeaderLength + 5>;

struct Header {
  std::uint16_t transaction = 0;
  std::uint16_t protocol = 0;  // 0 for Modbus
  std::uint16_t length = 0;    // the unit id and the PDU
  std::uint8_t unit = 0;

  // The bytes of the frame, header included.
  std::size_t FrameLength() const { return 6 + std::size_t{length}; }
  // A Modbus frame whose PDU holds a function code and fits the protocol's limit.
  bool Plausible() const { return protocol == 0 && length >= 2 && length <= 1 + kMaxPduLength; }
};

// The read-holding-registers request of a valid request under transaction.
RequestFrame EncodeRead(std::uint16_t transaction, const rtu::ReadRequest& request);

// A whole frame under transaction: the header ahead of the unit id and the
// PDU that follows it in unit_and_pdu.
std::vector<std::uint8_t> Frame(std::uint16_t transaction, const std::uint8_t* unit_and_pdu,
                                std::size_t length);

// The header at the front of bytes; nothing while fewer than kHeaderLength.
std::optional<Header> ParseHeader(const std::uint8_t* bytes, std::size_t length);

}  // namespace mbtcp
