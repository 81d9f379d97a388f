#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "plan.h"
#include "rtu/reply_parser.h"
#include "serial/line_format.h"

namespace scan {

// A slave that answered a probe.
struct Answer {
  Probe probe;
  bool refused = false;             // an exception reply: there, but without the register
  std::uint16_t value = 0;          // the probe register, when not refused
  std::uint8_t exception_code = 0;  // when refused
};

// Where the scan sends; the event loop owns the port behind it.
class ScanLine {
 public:
  virtual ~ScanLine() = default;
  // Sets the line to `format`, dropping whatever is queued either way.
  virtual void SetFormat(const serial::LineFormat& format) = 0;
  virtual void Write(const std::uint8_t* data, std::size_t length) = 0;
};

// Where the scan reports.
class ScanListener {
 public:
  virtual ~ScanListener() = default;
  virtual void OnAnswer(const Answer& answer) = 0;
  // Probe `index` of the plan is over, answered or not.
  virtual void OnProbeDone(std::size_t index) = 0;
};

// Runs a plan one probe at a time: a single read, no retry, the line quiet for
// the inter-frame silence before the next. It only ever sends reads. Pure
// logic, like rtu::LineMaster: the event loop passes in the time, the bytes
// it read and its timer expiries, and asks NextDeadline() after every call.
class BusScan {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Holds all three by reference. `echo`: the adapter echoes what it sends.
  BusScan(const ScanPlan& plan, ScanLine& line, ScanListener& listener, bool echo);

  void OnBytes(TimePoint now, const std::uint8_t* data, std::size_t length);
  void OnTimer(TimePoint now);
  // When OnTimer wants to be called; nothing once the plan is done.
  std::optional<TimePoint> NextDeadline() const;

  bool Done() const { return !in_flight_ && next_ == plan_.Size(); }
  std::size_t ProbesDone() const { return done_; }
  // Probes that got bytes but no reply that fits: a slave at another setting,
  // a reply cut short, noise.
  std::size_t GarbledProbes() const { return garbled_probes_; }

 private:
  struct InFlight {
    Probe probe;
    std::size_t index;
    TimePoint deadline;
    bool garbled;
  };

  void Send(TimePoint now);
  void Finish(TimePoint now);

  const ScanPlan& plan_;
  ScanLine& line_;
  ScanListener& listener_;
  bool echo_;
  rtu::ReplyParser parser_;
  std::optional<serial::LineFormat> format_;  // the line's setting, once set
  std::optional<InFlight> in_flight_;
  std::size_t next_ = 0;  // the plan's next probe
  std::size_t done_ = 0;
  std::size_t garbled_probes_ = 0;
  TimePoint quiet_until_ = TimePoint::min();  // the line is silent enough to send from here
};

}  // namespace scan
