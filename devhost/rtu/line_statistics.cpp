/*
 * Keeps line totals and per-slave counters in step and derives loss, framing and interval figures
 * from them. Each per-slave count also raises the line total, while a fault counted for the line
 * alone leaves the slaves untouched.
 */
#include "line_statistics.h"

namespace rtu {

double Counters::LossPercent() const {
  if (requests_sent == 0) {
    return 0.0;
  }
  // A request still waiting for its reply counts as lost: 200 sent with 190 replies gives 5.0.
  const auto lost = static_cast<double>(requests_sent - replies_received);
  return 100.0 * lost / static_cast<double>(requests_sent);
}

std::uint64_t Counters::Framing() const {
  // Bad CRCs and exceptions are in neither this sum nor Timeouts().
  return Of(Fault::kWrongSlave) + Of(Fault::kWrongFunction) + Of(Fault::kWrongByteCount) +
         Of(Fault::kGarbage) + Of(Fault::kEchoMismatch) + Of(Fault::kOutOfStep);
}

Counters Counters::Since(const Counters& earlier) const {
  Counters passed;
  passed.requests_sent = requests_sent - earlier.requests_sent;
  passed.replies_received = replies_received - earlier.replies_received;
  for (std::size_t i = 0; i < passed.faults.size(); ++i) {
    passed.faults[i] = faults[i] - earlier.faults[i];
  }
  return passed;
}

void LineStatistics::CountSent(std::uint8_t slave) {
  ++line_.requests_sent;
  ++slaves_[slave].requests_sent;
}

void LineStatistics::CountReply(std::uint8_t slave) {
  ++line_.replies_received;
  ++slaves_[slave].replies_received;
}

void LineStatistics::CountFault(std::uint8_t slave, Fault fault) {
  CountLineFault(fault);
  ++slaves_[slave].faults[static_cast<std::size_t>(fault)];
}

void LineStatistics::CountLineFault(Fault fault) {
  ++line_.faults[static_cast<std::size_t>(fault)];
}

Counters LineStatistics::Slave(std::uint8_t slave) const {
  // Looking up with find keeps a query from adding an entry for an unknown slave.
  const auto found = slaves_.find(slave);
  return found == slaves_.end() ? Counters{} : found->second;
}

}  // namespace rtu
