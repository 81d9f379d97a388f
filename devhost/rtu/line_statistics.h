#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "fault.h"

namespace rtu {

// Traffic counters in the manner of mbpoll.
struct Counters {
  std::uint64_t requests_sent = 0;                  // frames transmitted, retries included
  std::uint64_t replies_received = 0;               // good replies
  std::array<std::uint64_t, kFaultKinds> faults{};  // faults by kind

  // Faults of one kind.
  std::uint64_t Of(Fault fault) const { return faults[static_cast<std::size_t>(fault)]; }
  // Share of requests sent that got no good reply, in percent; 0 before any request.
  double LossPercent() const;
  // Requests without a reply in time, a partial frame included.
  std::uint64_t Timeouts() const { return Of(Fault::kTimeout) + Of(Fault::kTruncated); }
  // Frames of the wrong shape or source, noise and replies out of step.
  std::uint64_t Framing() const;
  // What was counted since the earlier counters of the same slave.
  Counters Since(const Counters& earlier) const;
};

// Counters of one line, in total and per slave.
class LineStatistics {
 public:
  // A request went out to the slave.
  void CountSent(std::uint8_t slave);
  // A good reply came from the slave.
  void CountReply(std::uint8_t slave);
  // A fault while a request to the slave was out.
  void CountFault(std::uint8_t slave, Fault fault);
  // A fault while no request was out; it belongs to the line alone.
  void CountLineFault(Fault fault);

  // Totals of the line.
  const Counters& Line() const { return line_; }
  // Counters of one slave; all zero for a slave never polled.
  Counters Slave(std::uint8_t slave) const;

 private:
  Counters line_;
  std::map<std::uint8_t, Counters> slaves_;
};

}  // namespace rtu
