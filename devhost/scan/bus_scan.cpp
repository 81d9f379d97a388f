/*
 * Steps through a scan plan with at most one read outstanding. OnTimer sends a probe once the line
 * has been quiet long enough, OnBytes feeds the parser until a reply fits, and either of them ends
 * the probe through Finish, which sets the next quiet time. OnBytes never sends, so the scan moves
 * on only when OnTimer is called after it.
 */
#include "bus_scan.h"

#include "rtu/read_request.h"
#include "serial/line_timing.h"

namespace scan {

BusScan::BusScan(const ScanPlan& plan, ScanLine& line, ScanListener& listener, bool echo)
    : plan_(plan), line_(line), listener_(listener), echo_(echo) {}

void BusScan::OnBytes(TimePoint now, const std::uint8_t* data, std::size_t length) {
  if (!in_flight_) {
    return;  // a late reply to a probe already over
  }
  parser_.Push(data, length);
  for (;;) {
    const rtu::ReplyParser::Event event = parser_.Next();
    using Kind = rtu::ReplyParser::Event::Kind;
    switch (event.kind) {
      case Kind::kNeedMore:
        return;
      case Kind::kDropped:
        // Only a mark: a fitting reply may still follow in the same probe, and it clears the mark
        // again.
        in_flight_->garbled = true;
        continue;
      case Kind::kRegisters:
        listener_.OnAnswer({in_flight_->probe, false, parser_.Registers()[0], 0});
        break;
      case Kind::kException:
        listener_.OnAnswer({in_flight_->probe, true, 0, event.exception_code});
        break;
    }
    in_flight_->garbled = false;
    Finish(now);
    return;
  }
}

void BusScan::OnTimer(TimePoint now) {
  if (in_flight_ && now >= in_flight_->deadline) {
    if (parser_.Clear() > 0) {
      in_flight_->garbled = true;  // a frame cut short
    }
    Finish(now);
  }
  if (!in_flight_ && next_ < plan_.Size() && now >= quiet_until_) {
    Send(now);
  }
}

std::optional<BusScan::TimePoint> BusScan::NextDeadline() const {
  if (in_flight_) {
    return in_flight_->deadline;
  }
  if (next_ < plan_.Size()) {
    return quiet_until_;
  }
  return std::nullopt;
}

void BusScan::Send(TimePoint now) {
  const Probe probe = plan_.At(next_);
  // format_ is empty at first, so the first probe sets the line; later ones do so only on a
  // change, because setting it drops what is queued.
  if (format_ != probe.format) {
    line_.SetFormat(probe.format);
    format_ = probe.format;
  }
  const rtu::ReadRequest request{probe.slave, kProbeRegister, 1};
  parser_.Expect(request, echo_);
  const rtu::RequestFrame frame = rtu::Encode(request);
  line_.Write(frame.data(), frame.size());
  in_flight_ = InFlight{probe, next_, now + plan_.Wait(probe.format), false};
  ++next_;
}

void BusScan::Finish(TimePoint now) {
  if (in_flight_->garbled) {
    ++garbled_probes_;
  }
  // Copied out because reset() destroys the probe; the listener is called last, when the counters
  // and Done() already include this probe.
  const std::size_t index = in_flight_->index;
  quiet_until_ = now + serial::InterFrameSilence(in_flight_->probe.format);
  in_flight_.reset();
  ++done_;
  listener_.OnProbeDone(index);
}

}  // namespace scan
