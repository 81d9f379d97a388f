#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace rtu {

// Spaces out the polls of a slave that keeps failing, so a dead slave costs its line little
// and the others keep their rate. Any answer from the slave lifts the back-off.
class SlaveBackoff {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  struct Settings {
    unsigned give_ups_to_back_off = 3;            // consecutive give-ups that start the back-off
    std::chrono::milliseconds first_delay{1000};  // delay after the give-up that starts it
    std::chrono::milliseconds max_delay{30000};   // each further give-up doubles it up to this
  };

  explicit SlaveBackoff(const Settings& settings);

  // True if the slave may be polled at now.
  bool MayPoll(std::uint8_t slave, TimePoint now) const { return now >= NextPoll(slave); }
  // Earliest time the slave may be polled; TimePoint::min() if it is not held back.
  TimePoint NextPoll(std::uint8_t slave) const;
  // Every attempt of a request to the slave failed at now.
  void OnGiveUp(std::uint8_t slave, TimePoint now);
  // The slave answered (registers or an exception).
  void OnAnswer(std::uint8_t slave);

 private:
  struct SlaveState {
    unsigned give_ups = 0;
    TimePoint not_before = TimePoint::min();
  };

  Settings settings_;
  std::array<SlaveState, 256> slaves_{};
};

}  // namespace rtu
