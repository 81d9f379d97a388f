#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace rtu {

// The standing of each slave on a line. A slave whose attempt failed yields the line to those
// in good standing; one that gave up is held back with growing delays and then probed with a
// single attempt, so a dead slave costs its line little. Any answer restores full polling.
class SlaveBackoff {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  struct Settings {
    std::chrono::milliseconds first_delay{1000};  // delay after the first give-up
    std::chrono::milliseconds max_delay{30000};   // each further give-up doubles it up to this
  };

  explicit SlaveBackoff(const Settings& settings);

  // True if the slave may be polled at now.
  bool MayPoll(std::uint8_t slave, TimePoint now) const { return now >= NextPoll(slave); }
  // Earliest time the slave may be polled; TimePoint::min() if it is not held back.
  TimePoint NextPoll(std::uint8_t slave) const;
  // No attempt to the slave failed since its last answer.
  bool InGoodStanding(std::uint8_t slave) const;
  // The slave gave up since its last answer: each request gets one attempt.
  bool Probing(std::uint8_t slave) const { return slaves_[slave].give_ups > 0; }

  // An attempt to the slave failed.
  void OnFailedAttempt(std::uint8_t slave);
  // Every attempt of a request to the slave failed at now.
  void OnGiveUp(std::uint8_t slave, TimePoint now);
  // The slave answered (registers or an exception).
  void OnAnswer(std::uint8_t slave);

 private:
  struct SlaveState {
    bool failed = false;
    unsigned give_ups = 0;
    TimePoint not_before = TimePoint::min();
  };

  Settings settings_;
  std::array<SlaveState, 256> slaves_{};
};

}  // namespace rtu
