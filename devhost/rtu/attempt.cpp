/*
 * Reports failed transmissions and settles what becomes of the request. A failed attempt ends
 * silently if cancelled, with one report that is not final if it is retried, or with two when it
 * gives up: the fault itself, then a final kGiveUp.
 */
#include "attempt.h"

namespace rtu {

void ReportFailure(ReplySink& sink, TimePoint now, const Attempt& attempt, Fault fault, bool final,
                   std::uint8_t exception_code) {
  sink.OnFailure(
      Failure{attempt.tag, attempt.request, fault, exception_code, attempt.attempt, final, now});
}

void FailAttempt(TimePoint now, const Attempt& failed, Fault fault, bool cancelled, bool probe,
                 unsigned retries, std::deque<Attempt>& queue, LineStatistics& statistics,
                 SlaveBackoff& backoff, ReplySink& sink) {
  const std::uint8_t slave = failed.request.slave;
  statistics.CountFault(slave, fault);
  backoff.OnFailedAttempt(slave);
  if (cancelled) {
    return;
  }
  // With retries 2, attempts 1 and 2 are queued again and attempt 3 gives up.
  if (!probe && failed.attempt <= retries) {
    Attempt retry = failed;
    ++retry.attempt;
    queue.push_back(retry);
    ReportFailure(sink, now, failed, fault, false);
    return;
  }
  statistics.CountFault(slave, Fault::kGiveUp);
  backoff.OnGiveUp(slave, now);
  ReportFailure(sink, now, failed, fault, false);
  ReportFailure(sink, now, failed, Fault::kGiveUp, true);
}

}  // namespace rtu
