#pragma once

#include <cstdint>
#include <deque>

#include "modbus_master.h"
#include "slave_backoff.h"

namespace rtu {

// One transmission of a queued read.
struct Attempt {
  Tag tag;
  ReadRequest request;
  unsigned attempt;  // 1 for the first transmission
};

// Tells sink of a fault of attempt at now.
void ReportFailure(ReplySink& sink, TimePoint now, const Attempt& attempt, Fault fault, bool final,
                   std::uint8_t exception_code = 0);

// The rule for a failed attempt, the same whatever frames the line: it is
// counted and its slave loses its good standing; unless it was cancelled it
// is queued again while retries are left and the slave is not being probed,
// else the request gives up and the slave is held back. The retry is queued
// before sink hears of the failure, so a client that cancels then takes it
// away too.
void FailAttempt(TimePoint now, const Attempt& failed, Fault fault, bool cancelled, bool probe,
                 unsigned retries, std::deque<Attempt>& queue, LineStatistics& statistics,
                 SlaveBackoff& backoff, ReplySink& sink);

}  // namespace rtu
