/*
 * Turns rounds, abandoned cycles, port changes and passing time into state events for one device.
 * Each input first updates the fields an event carries, then state_, and Report copies them out,
 * so a field changed after Report would miss its event.
 */
#include "device_state.h"

#include <algorithm>

namespace hosting {

using services::State;

services::StateEvent DeviceState::Report(Now now) const {
  services::StateEvent event;
  event.device = device_id_;
  event.state = state_;
  event.since = since_;
  if (last_round_) {
    event.last_round = last_round_->wall;
  }
  event.cycles_abandoned = abandoned_;
  event.next_try_s = next_try_s_;
  event.port_back = port_back_;
  event.time = now.wall;
  return event;
}

DeviceState::Change DeviceState::OnRound(Now now) {
  // The fields are renewed even when the state is already current and no event results.
  last_round_ = now;
  abandoned_ = 0;
  next_try_s_.reset();
  since_.reset();
  port_back_.reset();
  return Become(State::kCurrent, now);
}

DeviceState::Change DeviceState::OnCycleAbandoned(Now now, std::optional<SteadyTime> next_try) {
  // Without a port nothing could answer; the lost port says so already.
  if (state_ == State::kPortLost) {
    return std::nullopt;
  }
  // The first abandoned cycle starts the run; later ones keep since_ and raise the count, and each
  // is reported.
  if (state_ != State::kNoReply) {
    since_ = now.wall;
    abandoned_ = 0;
  }
  ++abandoned_;
  next_try_s_.reset();
  if (next_try) {
    // A time already past gives 0 rather than a negative wait; one 4.5 s ahead gives 4.5.
    next_try_s_ =
        std::chrono::duration<double>(std::max(*next_try, now.steady) - now.steady).count();
  }
  state_ = State::kNoReply;
  return Report(now);
}

DeviceState::Change DeviceState::OnPortLost(Now now) {
  if (state_ == State::kPortLost) {
    return std::nullopt;
  }
  since_ = now.wall;
  abandoned_ = 0;
  next_try_s_.reset();
  port_back_.reset();
  state_ = State::kPortLost;
  return Report(now);
}

DeviceState::Change DeviceState::OnPortBack(Now now) {
  if (state_ != State::kPortLost) {
    return std::nullopt;
  }
  port_back_ = now.wall;
  since_.reset();
  // The last round outlives the lost port: one 20 s old makes the state current again, one 61 s
  // old stale.
  state_ = StateOfRecord(now.steady);
  return Report(now);
}

DeviceState::Change DeviceState::OnTimer(Now now) {
  if (state_ != State::kCurrent) {
    return std::nullopt;
  }
  return Become(StateOfRecord(now.steady), now);
}

std::optional<DeviceState::SteadyTime> DeviceState::NextDeadline() const {
  if (state_ != State::kCurrent) {
    return std::nullopt;
  }
  // One tick beyond the limit, as a record exactly 60 s old still counts as current. A current
  // state implies a last round, so it is there to read.
  return last_round_->steady + kFreshFor + SteadyTime::duration(1);
}

State DeviceState::StateOfRecord(SteadyTime now) const {
  if (!last_round_) {
    return State::kNoData;
  }
  return now - last_round_->steady > kFreshFor ? State::kStale : State::kCurrent;
}

DeviceState::Change DeviceState::Become(State state, Now now) {
  if (state == state_) {
    return std::nullopt;
  }
  state_ = state;
  return Report(now);
}

}  // namespace hosting
