#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "services/events.h"

namespace hosting {

// Keeps a flood of errors of one kind (a foreign slave talking at full line
// speed) from flooding the events: per period, the first few of a kind are
// reported one by one and the rest only counted, for one summary when the
// period is over. The line's counters keep every one. Time is passed in.
class ErrorThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr unsigned kReportedPerPeriod = 5;
  static constexpr std::chrono::seconds kPeriod{10};

  // Whether an error of kind at now is reported by itself; one that is not is
  // counted. A period begins with the first error of a kind after the last
  // period ended.
  bool Admit(services::ErrorKind kind, Clock::time_point now);
  // The kinds whose period ended by now with errors held back, and how many;
  // each is handed out once.
  std::vector<std::pair<services::ErrorKind, std::uint64_t>> TakeHeldBack(Clock::time_point now);

 private:
  struct Period {
    Clock::time_point start;
    std::uint64_t seen = 0;
    std::uint64_t held_back = 0;
  };
  std::map<services::ErrorKind, Period> periods_;
  std::size_t holding_ = 0;  // periods with errors held back
};

}  // namespace hosting
