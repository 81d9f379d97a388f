#include "error_throttle.h"

namespace hosting {

bool ErrorThrottle::Admit(services::ErrorKind kind, Clock::time_point now) {
  Period& period = periods_[kind];
  if (period.seen == 0 || now >= period.start + kPeriod) {
    // What the ended period held back stays for TakeHeldBack.
    period.start = now;
    period.seen = 0;
  }
  if (++period.seen <= kReportedPerPeriod) {
    return true;
  }
  if (period.held_back++ == 0) {
    ++holding_;
  }
  return false;
}

std::vector<std::pair<services::ErrorKind, std::uint64_t>> ErrorThrottle::TakeHeldBack(
    Clock::time_point now) {
  std::vector<std::pair<services::ErrorKind, std::uint64_t>> ended;
  if (holding_ == 0) {
    return ended;  // asked at every pass of the loop
  }
  for (auto& [kind, period] : periods_) {
    if (period.held_back > 0 && now >= period.start + kPeriod) {
      ended.emplace_back(kind, period.held_back);
      period.held_back = 0;
      --holding_;
    }
  }
  return ended;
}

}  // namespace hosting
