/*
 * Sends Modbus TCP reads one at a time and matches each reply to the request in flight by its
 * transaction number. Submit just queues; SendNext, run from OnBytes and OnTimer, picks a request
 * whose slave the back-off allows. Received frames go through HandleFrame to Answered or
 * FailAttempt, which clear in_flight_ before the outcome is passed on. The caller must run OnTimer
 * at NextDeadline, since timeouts and held-back requests move on there.
 */
#include "master.h"

#include <algorithm>

#include "mbap.h"
#include "rtu/modbus_codes.h"
#include "serial/line_timing.h"

namespace mbtcp {
namespace {

constexpr std::size_t kRtuRequestLength = std::tuple_size<rtu::RequestFrame>::value;

// A gateway sends these codes itself when it gets nothing from the slave behind it, so they say
// nothing of the slave's own answer.
bool MeansNoAnswer(std::uint8_t exception_code) {
  return exception_code == rtu::exception::kGatewayPathUnavailable ||
         exception_code == rtu::exception::kGatewayTargetFailed;
}

}  // namespace

Master::Master(const rtu::LineSettings& settings, rtu::LineWriter& writer, rtu::ReplySink& sink)
    : settings_(settings), writer_(writer), sink_(sink), backoff_(settings.backoff) {}

bool Master::Submit(rtu::Tag tag, std::uint8_t slave, std::uint16_t start, std::uint16_t count) {
  const rtu::ReadRequest request{slave, start, count};
  if (!rtu::IsValid(request)) {
    return false;
  }
  queue_.push_back(Pending{tag, request, 1});
  return true;
}

void Master::Cancel(rtu::Tag tag) {
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                              [tag](const Pending& pending) { return pending.tag == tag; }),
               queue_.end());
  if (in_flight_ && in_flight_->pending.tag == tag) {
    // The request keeps its place until a reply or the deadline ends it, so no other request goes
    // out meanwhile; just the report is left out.
    in_flight_->cancelled = true;
  }
}

void Master::OnBytes(TimePoint now, const std::uint8_t* data, std::size_t length) {
  buffer_.insert(buffer_.end(), data, data + length);
  // One read may bring several frames or part of one: whole frames are handled here and a partial
  // one stays in buffer_ for the next call.
  while (const std::optional<Header> header = ParseHeader(buffer_.data(), buffer_.size())) {
    if (!header->Plausible()) {
      // The stream no longer starts at a frame and nothing marks the next one.
      statistics_.CountLineFault(rtu::Fault::kGarbage);
      buffer_.clear();
      return;
    }
    if (buffer_.size() < header->FrameLength()) {
      return;
    }
    const std::vector<std::uint8_t> frame(
        buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(header->FrameLength()));
    buffer_.erase(buffer_.begin(),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(header->FrameLength()));
    HandleFrame(now, frame.data(), frame.size());
  }
  // Nothing waits for silence on a link: the next request goes at once, not
  // a loop pass later.
  if (!in_flight_) {
    SendNext(now);
  }
}

void Master::HandleFrame(TimePoint now, const std::uint8_t* frame, std::size_t length) {
  const Header header = *ParseHeader(frame, length);
  // A reply that comes after its request timed out carries an older number, so it is counted but
  // cannot complete the present request.
  if (!in_flight_ || header.transaction != in_flight_->transaction) {
    statistics_.CountFault(header.unit, rtu::Fault::kLateReply);
    return;
  }
  const rtu::ReadRequest& request = in_flight_->pending.request;
  const std::uint8_t* pdu = frame + kHeaderLength;
  const std::size_t pdu_length = length - kHeaderLength;
  if (header.unit != request.slave) {
    FailAttempt(now, rtu::Fault::kWrongSlave);
  } else if (pdu[0] == (rtu::function::kReadHoldingRegisters | rtu::function::kExceptionFlag) &&
             pdu_length == 2) {
    // An exception is the function code with its flag set and one code byte. It is tested before
    // the wrong-function case, which would match it too.
    Answered(now, pdu);
  } else if (pdu[0] != rtu::function::kReadHoldingRegisters) {
    FailAttempt(now, rtu::Fault::kWrongFunction);
  } else if (pdu_length != 2 + 2 * std::size_t{request.count} || pdu[1] != 2 * request.count) {
    // A reply for 10 registers must have 22 bytes: the function, a byte count of 20 and 20 bytes
    // of data.
    FailAttempt(now, rtu::Fault::kWrongByteCount);
  } else {
    Answered(now, pdu);
  }
}

void Master::Answered(TimePoint now, const std::uint8_t* pdu) {
  const bool exception = (pdu[0] & rtu::function::kExceptionFlag) != 0;
  if (exception && MeansNoAnswer(pdu[1])) {
    // Handled like silence, so the back-off is not told of an answer.
    FailAttempt(now, rtu::Fault::kTimeout);
    return;
  }
  // The request below refers to this copy, which outlives the reset.
  const InFlight done = *in_flight_;
  in_flight_.reset();
  const rtu::ReadRequest& request = done.pending.request;
  backoff_.OnAnswer(request.slave);
  if (exception) {
    statistics_.CountFault(request.slave, rtu::Fault::kException);
    if (!done.cancelled) {
      rtu::ReportFailure(sink_, now, done.pending, rtu::Fault::kException, true, pdu[1]);
    }
    return;
  }
  statistics_.CountReply(request.slave);
  registers_.resize(request.count);
  for (std::size_t i = 0; i < registers_.size(); ++i) {
    // The high byte comes first: 0x01 and 0x2C give 0x012C, which is 300.
    registers_[i] = static_cast<std::uint16_t>(pdu[2 + 2 * i] << 8U | pdu[3 + 2 * i]);
  }
  if (!done.cancelled) {
    // The reply points into registers_, which the next good reply overwrites.
    sink_.OnReply(rtu::Reply{done.pending.tag, request, registers_.data(), now});
  }
}

void Master::OnTimer(TimePoint now) {
  if (in_flight_ && now >= in_flight_->deadline) {
    FailAttempt(now, rtu::Fault::kTimeout);
  }
  // Also true after the timeout above, so a failed attempt frees the link for the next request in
  // the same call.
  if (!in_flight_) {
    SendNext(now);
  }
}

std::optional<Master::TimePoint> Master::NextDeadline() const {
  if (in_flight_) {
    return in_flight_->deadline;
  }
  std::optional<TimePoint> earliest;
  // Looks at the whole queue, not just its front, because SendNext may pass over requests whose
  // slaves are held back.
  for (const Pending& pending : queue_) {
    const TimePoint ready = backoff_.NextPoll(pending.request.slave);
    if (!earliest || ready < *earliest) {
      earliest = ready;
    }
  }
  return earliest;
}

std::optional<rtu::Tag> Master::OnLineTag() const {
  if (!in_flight_ || in_flight_->cancelled) {
    return std::nullopt;
  }
  return in_flight_->pending.tag;
}

void Master::SendNext(TimePoint now) {
  // Takes the first request in queue order that may go now, so a slave held back does not delay
  // those behind it.
  const auto next = std::find_if(queue_.begin(), queue_.end(), [&](const Pending& pending) {
    return backoff_.MayPoll(pending.request.slave, now);
  });
  if (next == queue_.end()) {
    return;
  }
  const Pending pending = *next;
  queue_.erase(next);
  const std::uint16_t transaction = next_transaction_++;
  const RequestFrame frame = EncodeRead(transaction, pending.request);
  const auto serial_leg =
      serial::TransferTime(settings_.format, kRtuRequestLength + rtu::ReplyLength(pending.request));
  // Behind a gateway the request and reply also cross a serial line, so their transfer time at the
  // line's format is added to the response timeout.
  const TimePoint deadline = now + settings_.response_timeout +
                             std::chrono::duration_cast<TimePoint::duration>(serial_leg) +
                             settings_.byte_timeout;
  in_flight_ =
      InFlight{pending, transaction, deadline, false, backoff_.Probing(pending.request.slave)};
  statistics_.CountSent(pending.request.slave);
  writer_.Write(now, frame.data(), frame.size());
}

void Master::FailAttempt(TimePoint now, rtu::Fault fault) {
  // The link is free by the time the shared rtu::FailAttempt runs with the queue, the retry limit
  // and the sink; the failed request lives on in this copy.
  const InFlight failed = *in_flight_;
  in_flight_.reset();
  rtu::FailAttempt(now, failed.pending, fault, failed.cancelled, failed.probe, settings_.retries,
                   queue_, statistics_, backoff_, sink_);
}

}  // namespace mbtcp
