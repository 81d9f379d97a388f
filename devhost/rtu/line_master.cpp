#include "line_master.h"

#include <algorithm>

#include "line_timing.h"

namespace rtu {
namespace {

// Drops that mean the slave has answered this attempt badly: waiting longer is pointless.
constexpr Fault kAttemptEnders[] = {Fault::kBadCrc, Fault::kWrongByteCount, Fault::kEchoMismatch};

bool EndsAttempt(Fault fault) {
  return std::find(std::begin(kAttemptEnders), std::end(kAttemptEnders), fault) !=
         std::end(kAttemptEnders);
}

}  // namespace

LineMaster::LineMaster(const LineSettings& settings, LineWriter& writer, ReplySink& sink)
    : settings_(settings),
      silence_(serial::InterFrameSilence(settings.format)),
      writer_(writer),
      sink_(sink),
      backoff_(settings.backoff) {}

bool LineMaster::Submit(Tag tag, std::uint8_t slave, std::uint16_t start, std::uint16_t count) {
  const ReadRequest request{slave, start, count};
  if (!IsValid(request)) {
    return false;
  }
  queue_.push_back(Pending{tag, request, 1});
  return true;
}

void LineMaster::Cancel(Tag tag) {
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                              [tag](const Pending& pending) { return pending.tag == tag; }),
               queue_.end());
  if (in_flight_ && in_flight_->pending.tag == tag) {
    in_flight_->cancelled = true;
  }
}

void LineMaster::OnBytes(TimePoint now, const std::uint8_t* data, std::size_t length) {
  quiet_until_ = std::max(quiet_until_, now + silence_);
  if (!in_flight_) {
    statistics_.CountLineFault(Fault::kGarbage);
    return;
  }
  parser_.Push(data, length);
  while (in_flight_) {
    const ReplyParser::Event event = parser_.Next();
    if (event.kind == ReplyParser::Event::Kind::kNeedMore) {
      break;
    }
    HandleEvent(now, event);
  }
  if (!in_flight_ && parser_.Clear() > 0) {
    statistics_.CountLineFault(Fault::kGarbage);
  }
}

void LineMaster::OnTimer(TimePoint now) {
  if (in_flight_ && now >= in_flight_->deadline) {
    const bool partial = parser_.Clear() > 0;
    FailAttempt(now, partial ? Fault::kTruncated : Fault::kTimeout);
  }
  if (!in_flight_) {
    SendNext(now);
  }
}

std::optional<LineMaster::TimePoint> LineMaster::NextDeadline() const {
  if (in_flight_) {
    return in_flight_->deadline;
  }
  std::optional<TimePoint> earliest;
  for (const Pending& pending : queue_) {
    const TimePoint ready = ReadyAt(pending);
    if (!earliest || ready < *earliest) {
      earliest = ready;
    }
  }
  return earliest;
}

LineMaster::TimePoint LineMaster::ReadyAt(const Pending& pending) const {
  return std::max(quiet_until_, backoff_.NextPoll(pending.request.slave));
}

void LineMaster::SendNext(TimePoint now) {
  const auto next = std::find_if(queue_.begin(), queue_.end(),
                                 [&](const Pending& pending) { return ReadyAt(pending) <= now; });
  if (next == queue_.end()) {
    return;
  }
  const Pending pending = *next;
  queue_.erase(next);

  const RequestFrame frame = Encode(pending.request);
  const TimePoint sent = now + serial::TransferTime(settings_.format, frame.size());
  parser_.Expect(pending.request, settings_.echo);
  in_flight_ = InFlight{pending, sent + settings_.response_timeout, false};
  quiet_until_ = sent + silence_;
  statistics_.CountSent(pending.request.slave);
  writer_.Write(now, frame.data(), frame.size());
}

void LineMaster::HandleEvent(TimePoint now, const ReplyParser::Event& event) {
  switch (event.kind) {
    case ReplyParser::Event::Kind::kRegisters:
    case ReplyParser::Event::Kind::kException:
      Answered(now, event);
      break;
    case ReplyParser::Event::Kind::kDropped:
      Dropped(now, event.fault);
      break;
    case ReplyParser::Event::Kind::kNeedMore:
      break;
  }
}

void LineMaster::Answered(TimePoint now, const ReplyParser::Event& event) {
  const InFlight done = *in_flight_;
  in_flight_.reset();
  const ReadRequest& request = done.pending.request;
  backoff_.OnAnswer(request.slave);
  if (event.kind == ReplyParser::Event::Kind::kRegisters) {
    statistics_.CountReply(request.slave);
    if (!done.cancelled) {
      sink_.OnReply(Reply{done.pending.tag, request, parser_.Registers(), now});
    }
    return;
  }
  statistics_.CountFault(request.slave, Fault::kException);
  if (!done.cancelled) {
    Report(now, done.pending, Fault::kException, true, event.exception_code);
  }
}

void LineMaster::Dropped(TimePoint now, Fault fault) {
  if (EndsAttempt(fault)) {
    FailAttempt(now, fault);
    return;
  }
  statistics_.CountFault(in_flight_->pending.request.slave, fault);
  if (!in_flight_->cancelled) {
    Report(now, in_flight_->pending, fault, false);
  }
}

void LineMaster::FailAttempt(TimePoint now, Fault fault) {
  const InFlight failed = *in_flight_;
  in_flight_.reset();
  parser_.Clear();  // what is left belongs to the failed reply
  const std::uint8_t slave = failed.pending.request.slave;
  statistics_.CountFault(slave, fault);
  if (failed.cancelled) {
    return;
  }
  if (failed.pending.attempt <= settings_.retries) {
    Pending retry = failed.pending;
    ++retry.attempt;
    queue_.push_front(retry);
    Report(now, failed.pending, fault, false);
    return;
  }
  statistics_.CountFault(slave, Fault::kGiveUp);
  backoff_.OnGiveUp(slave, now);
  Report(now, failed.pending, fault, false);
  Report(now, failed.pending, Fault::kGiveUp, true);
}

void LineMaster::Report(TimePoint now, const Pending& pending, Fault fault, bool final,
                        std::uint8_t exception_code) {
  sink_.OnFailure(
      Failure{pending.tag, pending.request, fault, exception_code, pending.attempt, final, now});
}

std::optional<Tag> LineMaster::OnLineTag() const {
  if (!in_flight_ || in_flight_->cancelled) {
    return std::nullopt;
  }
  return in_flight_->pending.tag;
}

}  // namespace rtu
