/*
 * Tracks failures per slave, indexed directly by address. Failed attempts only cost good standing;
 * give-ups also set the time before which the slave is not polled.
 */
#include "slave_backoff.h"

#include <algorithm>

namespace rtu {

SlaveBackoff::SlaveBackoff(const Settings& settings) : settings_(settings) {}

SlaveBackoff::TimePoint SlaveBackoff::NextPoll(std::uint8_t slave) const {
  return slaves_[slave].not_before;
}

bool SlaveBackoff::InGoodStanding(std::uint8_t slave) const {
  return !slaves_[slave].failed && slaves_[slave].give_ups == 0;
}

void SlaveBackoff::OnFailedAttempt(std::uint8_t slave) { slaves_[slave].failed = true; }

void SlaveBackoff::OnGiveUp(std::uint8_t slave, TimePoint now) {
  SlaveState& state = slaves_[slave];
  state.failed = true;
  ++state.give_ups;
  // Doubling stops at the cap, so the shift never overflows however long the slave is dead.
  std::chrono::milliseconds delay = settings_.first_delay;
  // With the default settings the third give-up waits 4 s; the sixth reaches 32 s and is cut to 30
  // s below.
  for (unsigned step = 1; step < state.give_ups && delay < settings_.max_delay; ++step) {
    delay *= 2;
  }
  state.not_before = now + std::min(delay, settings_.max_delay);
}

// Resetting the whole state also lifts a delay still running.
void SlaveBackoff::OnAnswer(std::uint8_t slave) { slaves_[slave] = SlaveState{}; }

}  // namespace rtu
