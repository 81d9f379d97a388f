#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "request_framer.h"

// The master's side of the relay: how its requests arrive and how the
// slaves' replies leave. The slaves always speak RTU behind it.
namespace sim {

class Wire {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Wire() = default;

  // Bytes from the master at now.
  virtual void Push(TimePoint now, const std::uint8_t* data, std::size_t length) = 0;
  // When a request being received may end; nothing while none waits for time.
  virtual std::optional<TimePoint> Deadline() const = 0;
  // The next request complete by now, as the RTU frame the slaves take.
  virtual std::optional<RequestFrame> Take(TimePoint now) = 0;
  // The line's bytes reach the master as they are: noise, a broken CRC, one
  // character after another. Otherwise a gateway stands between.
  virtual bool Transparent() const = 0;
  // What carries a slave's reply (an RTU frame, CRC last) to the master.
  virtual std::vector<std::uint8_t> Carry(const RequestFrame& request,
                                          const std::vector<std::uint8_t>& reply) const = 0;
};

// The RTU frames of a serial line, as they are: a port, a pseudo-terminal or
// a serial device server's TCP stream (rtu+tcp://).
std::unique_ptr<Wire> MakeRtuWire(std::chrono::nanoseconds silence);

// A Modbus TCP gateway's side (tcp://): MBAP requests in, each reply taken
// off the line whole and sent under its request's transaction id. What fails
// the gateway's CRC check never reaches the master.
std::unique_ptr<Wire> MakeMbapWire();

}  // namespace sim
