#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "attempt.h"
#include "modbus_master.h"
#include "reply_parser.h"
#include "serial/line_format.h"
#include "slave_backoff.h"

namespace rtu {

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

// Runs the read requests of all slaves on one RTU line, one at a time.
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
class LineMaster final : public Master {
 public:
  LineMaster(const LineSettings& settings, LineWriter& writer, ReplySink& sink);

  // Master.
  bool Submit(Tag tag, std::uint8_t slave, std::uint16_t start, std::uint16_t count) override;
  void Cancel(Tag tag) override;
  void OnBytes(TimePoint now, const std::uint8_t* data, std::size_t length) override;
  void OnTimer(TimePoint now) override;
  std::optional<TimePoint> NextDeadline() const override;
  // A reply whose header is in waits for the time of its missing bytes;
  // one byte more, an answer held for the silence and anything else are
  // read as they come.
  TimePoint NextRead() const override;
  std::optional<Tag> OnLineTag() const override;
  TimePoint NextPoll(std::uint8_t slave) const override { return backoff_.NextPoll(slave); }
  const LineStatistics& Statistics() const override { return statistics_; }

 private:
  using Pending = rtu::Attempt;
  struct InFlight {
    Pending pending;
    TimePoint sent;      // when the request began
    TimePoint deadline;  // for the first byte, then for the whole reply once it is heard
    bool cancelled = false;
    bool probe = false;                      // one attempt only: the slave is in back-off
    bool heard = false;                      // bytes arrived during this attempt
    TimePoint last_heard;                    // when the latest of them were read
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
