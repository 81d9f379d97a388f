/*
 * Runs a scan plan through an rtu::LineMaster, one request at a time and without retries. OnTimer
 * submits a probe when none is waiting; the master calls back Write to send it and OnReply or
 * OnFailure with the outcome, and Finish frees the way for the next. next_ moves on at submission,
 * so the current probe is at next_ - 1.
 */
#include "mbap_scan.h"

namespace scan {
namespace {

rtu::LineSettings ProbeSettings(const ScanPlan& plan) {
  rtu::LineSettings settings;
  settings.format = plan.Formats().front();
  settings.response_timeout = plan.Timeout();
  settings.byte_timeout = std::chrono::milliseconds(0);
  settings.retries = 0;
  return settings;
}

}  // namespace

MbapScan::MbapScan(const ScanPlan& plan, ScanLine& line, ScanListener& listener)
    : plan_(plan), line_(line), listener_(listener), master_(ProbeSettings(plan), *this, *this) {}

void MbapScan::OnTimer(TimePoint now) {
  // May end the current probe through the callbacks, so that the next can be submitted in this
  // same call.
  master_.OnTimer(now);
  if (!waiting_ && next_ < plan_.Size()) {
    const Probe probe = plan_.At(next_++);
    master_.Submit(0, probe.slave, kProbeRegister, 1);
    waiting_ = true;
    master_.OnTimer(now);
  }
}

std::optional<MbapScan::TimePoint> MbapScan::NextDeadline() const {
  if (!waiting_ && next_ < plan_.Size()) {
    // Already past, so the caller comes back at once to submit the next probe.
    return TimePoint::min();
  }
  return master_.NextDeadline();
}

void MbapScan::Write(TimePoint /*now*/, const std::uint8_t* data, std::size_t length) {
  line_.Write(data, length);
}

void MbapScan::OnReply(const rtu::Reply& reply) {
  listener_.OnAnswer({plan_.At(next_ - 1), false, reply.registers[0], 0});
  garbled_ = false;
  Finish();
}

void MbapScan::OnFailure(const rtu::Failure& failure) {
  if (failure.fault == rtu::Fault::kException) {
    listener_.OnAnswer({plan_.At(next_ - 1), true, 0, failure.exception_code});
    garbled_ = false;
  } else if (failure.fault != rtu::Fault::kTimeout && failure.fault != rtu::Fault::kGiveUp) {
    // Silence and giving up leave the mark alone, so one set by an earlier failure that was not
    // final still counts in Finish.
    garbled_ = true;
  }
  if (failure.final) {
    Finish();
  }
}

void MbapScan::Finish() {
  garbled_probes_ += garbled_ ? 1 : 0;
  garbled_ = false;
  waiting_ = false;
  ++done_;
  listener_.OnProbeDone(next_ - 1);
}

}  // namespace scan
