/*
 * Runs read requests over a serial line one at a time, on times passed in by the caller. Submit
 * queues a read, OnTimer sends it once the line is quiet and the slave is due, and OnBytes feeds
 * the parser. An answer is at first only held; OnTimer takes it when the line has fallen silent,
 * and a second answer before that puts the line out of step. in_flight_ is the request on the
 * line, and whatever ends it clears it before the sink is called, so the sink meets a settled
 * state.
 */
#include "line_master.h"

#include <algorithm>
#include <vector>

#include "serial/line_timing.h"

namespace rtu {
namespace {

// Drops that mean the slave has answered this attempt badly: waiting longer is pointless.
constexpr Fault kAttemptEnders[] = {Fault::kBadCrc, Fault::kEchoMismatch};
// Drops of a well-formed frame of the addressed slave that is not the answer to the request.
constexpr Fault kMisfits[] = {Fault::kWrongByteCount, Fault::kWrongFunction};

template <std::size_t N>
bool OneOf(Fault fault, const Fault (&faults)[N]) {
  return std::find(std::begin(faults), std::end(faults), fault) != std::end(faults);
}

// A slave that gave up is left alone at least as long as its late reply may take.
SlaveBackoff::Settings AtLeastOneTimeout(SlaveBackoff::Settings backoff,
                                         std::chrono::milliseconds response_timeout) {
  backoff.first_delay = std::max(backoff.first_delay, response_timeout);
  return backoff;
}

}  // namespace

LineMaster::LineMaster(const LineSettings& settings, LineWriter& writer, ReplySink& sink)
    : settings_(settings),
      silence_(serial::InterFrameSilence(settings.format)),
      writer_(writer),
      sink_(sink),
      backoff_(AtLeastOneTimeout(settings.backoff, settings.response_timeout)) {}

// Only queues; even on an idle line nothing is sent before OnTimer. An invalid request leaves the
// queue as it was.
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
  // A request already sent stays in flight, so that its reply is still recognised and counted, but
  // the sink hears no more of it.
  if (in_flight_ && in_flight_->pending.tag == tag) {
    in_flight_->cancelled = true;
  }
}

void LineMaster::OnBytes(TimePoint now, const std::uint8_t* data, std::size_t length) {
  // Bytes that are thrown away below also put off the silence. The max keeps a later time set by a
  // send or a drain.
  quiet_until_ = std::max(quiet_until_, now + silence_);
  if (now < drain_until_) {
    statistics_.CountLineFault(Fault::kGarbage);
    return;
  }
  if (!in_flight_) {
    statistics_.CountLineFault(Fault::kGarbage);
    // answered_ is set from the taking of an answer until the next send, so stray bytes in that
    // gap abandon the cycle of its owner.
    if (answered_) {
      // More came than was asked for: the reply just taken may have been a late one.
      OutOfStep(now, *answered_);
    }
    return;
  }
  Hear(now);
  parser_.Push(data, length);
  // An event can end the request, hence the test before each one.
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
  // Tested before the deadline, so a held answer is still taken when a late call finds both times
  // passed.
  if (in_flight_ && in_flight_->held && now >= quiet_until_) {
    Answered(now);
  } else if (in_flight_ && now >= in_flight_->deadline) {
    // An answer after which the line never fell silent is not taken either.
    Fault fault = Fault::kTimeout;
    if (in_flight_->held) {
      fault = Fault::kGarbage;
    } else if (parser_.Clear() > 0) {
      fault = Fault::kTruncated;
    }
    FailAttempt(now, fault);
  }
  // The sink may have submitted more by now, and that can go out in this same call if it is ready.
  if (!in_flight_) {
    SendNext(now);
  }
}

// With a request out, the queue has to wait and only that request's times count. An empty queue
// gives no deadline at all.
std::optional<TimePoint> LineMaster::NextDeadline() const {
  if (in_flight_) {
    return in_flight_->held ? std::min(quiet_until_, in_flight_->deadline) : in_flight_->deadline;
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

TimePoint LineMaster::ReadyAt(const Pending& pending) const {
  return std::max(quiet_until_, backoff_.NextPoll(pending.request.slave));
}

bool LineMaster::FailingReady(TimePoint now) const {
  return std::any_of(queue_.begin(), queue_.end(), [&](const Pending& pending) {
    return ReadyAt(pending) <= now && !backoff_.InGoodStanding(pending.request.slave);
  });
}

void LineMaster::SendNext(TimePoint now) {
  const auto ready = [&](const Pending& pending) { return ReadyAt(pending) <= now; };
  auto next = queue_.end();
  // Slaves in good standing go first until passed_over_ reaches the response timeout; then the
  // first ready request goes, whatever its slave's standing. With a timeout of 500 ms and
  // exchanges of 60 ms, that is after nine of them (540 ms), so a failing slave is not starved.
  if (passed_over_ < settings_.response_timeout) {
    next = std::find_if(queue_.begin(), queue_.end(), [&](const Pending& pending) {
      return ready(pending) && backoff_.InGoodStanding(pending.request.slave);
    });
  }
  if (next == queue_.end()) {
    next = std::find_if(queue_.begin(), queue_.end(), ready);
  }
  if (next == queue_.end()) {
    return;
  }
  // Copied because removing the entry ends the iterator's life.
  const Pending pending = *next;
  if (next == queue_.begin()) {
    queue_.pop_front();  // the usual case; erase takes ten times the instructions
  } else {
    queue_.erase(next);
  }
  if (!backoff_.InGoodStanding(pending.request.slave)) {
    passed_over_ = std::chrono::nanoseconds(0);
  }

  const RequestFrame frame = Encode(pending.request);
  // The response timeout runs from the end of the transmission, not from its start.
  const TimePoint sent = now + serial::TransferTime(settings_.format, frame.size());
  parser_.Expect(pending.request, settings_.echo);
  in_flight_ = InFlight{pending,
                        now,
                        sent + settings_.response_timeout,
                        false,
                        backoff_.Probing(pending.request.slave),
                        false,
                        now,
                        std::nullopt};
  answered_.reset();
  quiet_until_ = sent + silence_;
  statistics_.CountSent(pending.request.slave);
  // Comes last, so that bytes arriving from now on find the request in flight and the parser
  // ready.
  writer_.Write(now, frame.data(), frame.size());
}

void LineMaster::Hear(TimePoint now) {
  in_flight_->last_heard = now;
  if (in_flight_->heard) {
    return;
  }
  // The reply has begun: give it its time on the wire and the byte time-out on top.
  in_flight_->heard = true;
  // With an echo the request itself comes back ahead of the reply and needs its own time.
  const std::size_t echo = settings_.echo ? std::tuple_size<RequestFrame>::value : 0;
  const std::size_t expected = echo + ReplyLength(in_flight_->pending.request);
  const TimePoint complete =
      now + serial::TransferTime(settings_.format, expected) + settings_.byte_timeout;
  // Only ever moves the deadline later. A reply begun at 490 ms that needs 130 ms, with a byte
  // time-out of 20 ms, may run to 640 ms although the timeout was 500 ms.
  in_flight_->deadline = std::max(in_flight_->deadline, complete);
}

void LineMaster::HandleEvent(TimePoint now, const ReplyParser::Event& event) {
  switch (event.kind) {
    case ReplyParser::Event::Kind::kRegisters:
    case ReplyParser::Event::Kind::kException:
      Hold(now, event);
      break;
    case ReplyParser::Event::Kind::kDropped:
      Dropped(now, event.fault);
      break;
    case ReplyParser::Event::Kind::kNeedMore:
      break;
  }
}

void LineMaster::Hold(TimePoint now, const ReplyParser::Event& event) {
  if (in_flight_->held) {
    OutOfStep(now, in_flight_->pending.tag);  // two answers to one request
    return;
  }
  in_flight_->held = event;
  // Leaves time for the silence to be reached. Later bytes move quiet_until_ but not this
  // deadline, so a line that never falls silent ends the attempt.
  in_flight_->deadline = std::max(in_flight_->deadline, quiet_until_ + settings_.byte_timeout);
}

void LineMaster::Answered(TimePoint now) {
  const InFlight done = *in_flight_;
  in_flight_.reset();
  // Runs before parser_.Registers() is read below, so Clear must leave the registers alone.
  if (parser_.Clear() > 0) {
    statistics_.CountLineFault(Fault::kGarbage);
  }
  const ReadRequest& request = done.pending.request;
  // Only line time spent on a slave in good standing while a failing one was ready counts as
  // passing over. The standing is asked before OnAnswer is told.
  if (backoff_.InGoodStanding(request.slave) && FailingReady(now)) {
    passed_over_ += now - done.sent;
  }
  backoff_.OnAnswer(request.slave);
  answered_ = done.pending.tag;
  if (done.held->kind == ReplyParser::Event::Kind::kRegisters) {
    statistics_.CountReply(request.slave);
    if (!done.cancelled) {
      sink_.OnReply(Reply{done.pending.tag, request, parser_.Registers(), now});
    }
    return;
  }
  // An exception is final and not retried; for the backoff it has already counted as an answer.
  statistics_.CountFault(request.slave, Fault::kException);
  if (!done.cancelled) {
    ReportFailure(sink_, now, done.pending, Fault::kException, true, done.held->exception_code);
  }
}

// A misfit, or a bad frame after a held answer, abandons the owner's cycle. A bad CRC or echo with
// nothing held fails the attempt, which may be retried. Other faults, such as kWrongSlave, are
// reported as not final and the request goes on waiting.
void LineMaster::Dropped(TimePoint now, Fault fault) {
  // A frame of the addressed slave that is no answer to the request, or a second one after
  // the answer, means its replies and our requests no longer pair up.
  if (OneOf(fault, kMisfits) || (in_flight_->held && OneOf(fault, kAttemptEnders))) {
    statistics_.CountFault(in_flight_->pending.request.slave, fault);
    OutOfStep(now, in_flight_->pending.tag);
    return;
  }
  if (OneOf(fault, kAttemptEnders)) {
    FailAttempt(now, fault);
    return;
  }
  statistics_.CountFault(in_flight_->pending.request.slave, fault);
  if (!in_flight_->cancelled) {
    ReportFailure(sink_, now, in_flight_->pending, fault, false);
  }
}

void LineMaster::FailAttempt(TimePoint now, Fault fault) {
  const InFlight failed = *in_flight_;
  in_flight_.reset();
  parser_.Clear();  // what is left belongs to the failed reply
  // The qualifier is needed because the member of the same name hides the free function.
  rtu::FailAttempt(now, failed.pending, fault, failed.cancelled, failed.probe, settings_.retries,
                   queue_, statistics_, backoff_, sink_);
}

void LineMaster::OutOfStep(TimePoint now, Tag owner) {
  std::vector<Pending> abandoned;
  if (in_flight_) {
    // A cancelled request is still counted but not reported.
    if (!in_flight_->cancelled) {
      abandoned.push_back(in_flight_->pending);
    }
    statistics_.CountFault(in_flight_->pending.request.slave, Fault::kOutOfStep);
    in_flight_.reset();
  } else {
    statistics_.CountLineFault(Fault::kOutOfStep);
  }
  parser_.Clear();
  answered_.reset();
  // The owner's queued requests go too: its cycle is abandoned, not resumed.
  for (auto pending = queue_.begin(); pending != queue_.end();) {
    if (pending->tag == owner) {
      abandoned.push_back(*pending);
      pending = queue_.erase(pending);
    } else {
      ++pending;
    }
  }
  // Let whatever else is on its way arrive and be thrown away.
  drain_until_ = now + settings_.response_timeout;
  // Keeps SendNext from sending during the drain, when a reply would be thrown away unread.
  quiet_until_ = std::max(quiet_until_, drain_until_);
  // Reported last, when the queue is no longer being walked: the sink may submit or cancel from
  // here, and a new request waits for the drain to end.
  for (const Pending& pending : abandoned) {
    ReportFailure(sink_, now, pending, Fault::kOutOfStep, true);
  }
}

// Gives the time by which the missing bytes can have arrived, so that they can be read in one go.
// TimePoint::min() means there is no reason to wait, and the deadline caps the wait.
TimePoint LineMaster::NextRead() const {
  if (!in_flight_ || in_flight_->held) {
    return TimePoint::min();
  }
  const std::size_t missing = parser_.Missing();
  if (missing < 2) {
    return TimePoint::min();
  }
  return std::min(in_flight_->last_heard + serial::TransferTime(settings_.format, missing),
                  in_flight_->deadline);
}

std::optional<Tag> LineMaster::OnLineTag() const {
  // A cancelled request counts as nobody's, though it still occupies the line.
  if (!in_flight_ || in_flight_->cancelled) {
    return std::nullopt;
  }
  return in_flight_->pending.tag;
}

}  // namespace rtu
