#pragma once

#include <chrono>
#include <optional>

#include "services/events.h"

namespace hosting {

// What the host knows of one device's data: nothing yet, a current record, a
// stale one, a slave that gives no reply, or a lost port. Pure logic: the
// caller passes in the time of each event on both clocks; freshness is judged
// on the monotonic one. Each input returns the state event to report when the
// state changed.
class DeviceState {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;
  // A record older than this is stale, as the plug-in refuses its values then.
  static constexpr std::chrono::seconds kFreshFor{60};

  struct Now {
    SteadyTime steady;
    services::WallTime wall;
  };
  using Change = std::optional<services::StateEvent>;

  explicit DeviceState(unsigned device_id) : device_id_(device_id) {}

  // The state as it stands, stamped now: the first report of a device.
  services::StateEvent Report(Now now) const;
  services::State state() const { return state_; }

  // A round completed: its record was read.
  Change OnRound(Now now);
  // A cycle was given up without a reply; next_try is when the slave is asked
  // again, if the host knows.
  Change OnCycleAbandoned(Now now, std::optional<SteadyTime> next_try);
  Change OnPortLost(Now now);
  Change OnPortBack(Now now);
  // Time passed: a current record may have turned stale.
  Change OnTimer(Now now);
  // When OnTimer has something to find; nothing while no record ages.
  std::optional<SteadyTime> NextDeadline() const;

 private:
  // Current or stale after the last round, by its age; no data without one.
  services::State StateOfRecord(SteadyTime now) const;
  Change Become(services::State state, Now now);

  unsigned device_id_;
  services::State state_ = services::State::kNoData;
  std::optional<Now> last_round_;
  std::optional<services::WallTime> since_;
  unsigned abandoned_ = 0;
  std::optional<double> next_try_s_;
  std::optional<services::WallTime> port_back_;
};

}  // namespace hosting
