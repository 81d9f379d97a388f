#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "fault.h"
#include "line_statistics.h"
#include "read_request.h"
#include "reply_parser.h"
#include "serial/line_format.h"
#include "slave_backoff.h"

namespace rtu {

// Identifies the owner of a request; the master hands it back with the outcome.
using Tag = std::uint32_t;

using TimePoint = std::chrono::steady_clock::time_point;

// A good reply to a request.
struct Reply {
  Tag tag = 0;                               // owner of the request
  ReadRequest request;                       // what was asked
  const std::uint16_t* registers = nullptr;  // request.count values, valid during the call
  TimePoint at;                              // the time of the call that completed it
};

// A fault while a request was out.
struct Failure {
  Tag tag = 0;                      // owner of the request
  ReadRequest request;              // what was asked
  Fault fault = Fault::kTimeout;    // what went wrong
  std::uint8_t exception_code = 0;  // the slave's code, for Fault::kException
  unsigned attempt = 1;             // 1 for the first transmission, counting retries
  bool final = false;               // the request is finished (exception, give-up or out of step)
  TimePoint at;                     // the time of the call that found the fault
};

// Where the master writes its frames; the event loop owns the port behind it.
class LineWriter {
 public:
  virtual ~LineWriter() = default;
  // Queues bytes for transmission on the line; now is the time they are sent.
  virtual void Write(TimePoint now, const std::uint8_t* data, std::size_t length) = 0;
};

// Where the master delivers outcomes; requests are told apart by tag.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  // The request got its registers; it is finished.
  virtual void OnReply(const Reply& reply) = 0;
  // A fault; the request is finished only if failure.final.
  virtual void OnFailure(const Failure& failure) = 0;
};

struct LineSettings {
  serial::LineFormat format;  // speed and character format of the line
  // Wait for the reply's first byte, from the end of the request.
  std::chrono::milliseconds response_timeout{1000};
  // Once a reply is under way, the time it takes at the line speed plus this.
  std::chrono::milliseconds byte_timeout{500};
  unsigned retries = 2;  // transmissions after the first, for a slave in good standing
  bool echo = false;     // the adapter echoes what it sends; a differing echo fails the attempt
  SlaveBackoff::Settings backoff;  // holding back slaves that gave up
};

// Runs the read requests of all slaves on one RTU line, one at a time. Pure logic: the event
// loop passes in the time, the bytes it read and its timer expiries, and asks NextDeadline()
// after every call. Callbacks may call Submit() and Cancel().
//
// RTU replies carry no register address, so a late reply fits any request of its size. A reply
// is taken only once the line has been silent for 3.5 characters after it; an answer of the
// addressed slave that does not fit, a second answer before that silence, or bytes right after
// a reply taken while nothing is on the line mean the line is out of step: the owner's requests
// all fail with Fault::kOutOfStep, and nothing is sent for a response time-out while whatever
// arrives is discarded. A slave that gave up is not asked again for at least that long.
//
// Order is fair: requests of slaves in good standing go before those of slaves whose last
// attempt failed, each kind in the order queued, until answered requests have held the line
// for a response time-out while a failing one was ready; that one goes next, so none starves.
class LineMaster {
 public:
  using TimePoint = rtu::TimePoint;

  LineMaster(const LineSettings& settings, LineWriter& writer, ReplySink& sink);

  // Queues a read; false (and nothing queued) if slave or count is out of range.
  bool Submit(Tag tag, std::uint8_t slave, std::uint16_t start, std::uint16_t count);
  // Forgets the queued requests of tag; one already on the line runs out unreported.
  void Cancel(Tag tag);

  // Bytes read from the line at now.
  void OnBytes(TimePoint now, const std::uint8_t* data, std::size_t length);
  // The deadline passed; sends the next request or times out the one on the line.
  void OnTimer(TimePoint now);
  // When OnTimer wants to be called; nothing if the master has no work.
  std::optional<TimePoint> NextDeadline() const;
  // Owner of the request now on the line; nothing while none is or it was cancelled.
  std::optional<Tag> OnLineTag() const;

  // When the slave may be asked again; TimePoint::min() if it is not held back.
  TimePoint NextPoll(std::uint8_t slave) const { return backoff_.NextPoll(slave); }

  // Counters of the line and its slaves.
  const LineStatistics& Statistics() const { return statistics_; }

 private:
  struct Pending {
    Tag tag;
    ReadRequest request;
    unsigned attempt;
  };
  struct InFlight {
    Pending pending;
    TimePoint sent;      // when the request began
    TimePoint deadline;  // for the first byte, then for the whole reply once it is heard
    bool cancelled = false;
    bool probe = false;                      // one attempt only: the slave is in back-off
    bool heard = false;                      // bytes arrived during this attempt
    std::optional<ReplyParser::Event> held;  // an answer waiting for the line to fall silent
  };

  TimePoint ReadyAt(const Pending& pending) const;
  bool FailingReady(TimePoint now) const;
  void SendNext(TimePoint now);
  void Hear(TimePoint now);
  void HandleEvent(TimePoint now, const ReplyParser::Event& event);
  void Hold(TimePoint now, const ReplyParser::Event& event);
  void Answered(TimePoint now);
  void Dropped(TimePoint now, Fault fault);
  void FailAttempt(TimePoint now, Fault fault);
  void OutOfStep(TimePoint now, Tag owner);
  void Report(TimePoint now, const Pending& pending, Fault fault, bool final,
              std::uint8_t exception_code = 0);

  LineSettings settings_;
  std::chrono::nanoseconds silence_;
  LineWriter& writer_;
  ReplySink& sink_;
  ReplyParser parser_;
  SlaveBackoff backoff_;
  LineStatistics statistics_;
  std::deque<Pending> queue_;
  std::optional<InFlight> in_flight_;
  std::optional<Tag> answered_;  // owner of the reply just taken, until the next request
  std::chrono::nanoseconds passed_over_{0};   // answered line time since a failing one went
  TimePoint quiet_until_ = TimePoint::min();  // the line is silent enough to send from here
  TimePoint drain_until_ = TimePoint::min();  // bytes before this are discarded
};

}  // namespace rtu
