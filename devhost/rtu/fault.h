#pragma once

#include <cstddef>
#include <cstdint>

namespace rtu {

// Why a frame was dropped or a request failed.
enum class Fault : std::uint8_t {
  kTimeout,         // no reply within the response timeout
  kTruncated,       // a partial frame was still incomplete at the timeout
  kBadCrc,          // the expected reply arrived with a bad CRC
  kWrongSlave,      // a well-formed reply from another slave
  kWrongFunction,   // a well-formed reply to another function
  kWrongByteCount,  // a well-formed reply whose byte count does not fit the request
  kGarbage,         // bytes that form no frame, or arrived while no request was out
  kEchoMismatch,    // the adapter's echo differs from the request sent
  kException,       // the slave answered with an exception code
  kGiveUp,          // every attempt of a request failed
  kOutOfStep,       // the line carried an answer that was not to the request on it: the
                    // owner's cycle is abandoned, for a reply taken before may be another's
  kLateReply,       // Modbus TCP: a reply of an earlier transaction, dropped by its id
};

constexpr std::size_t kFaultKinds = static_cast<std::size_t>(Fault::kLateReply) + 1;

// A short lowercase name for messages: "timeout", "bad crc", ...
const char* FaultName(Fault fault);

}  // namespace rtu
