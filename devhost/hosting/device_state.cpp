#include "device_state.h"

#include <algorithm>

namespace hosting {

using services::Condition;

services::StateEvent DeviceState::Report(Now now) const {
  services::StateEvent event;
  event.device = device_id_;
  event.state = condition_;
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
  last_round_ = now;
  abandoned_ = 0;
  next_try_s_.reset();
  since_.reset();
  port_back_.reset();
  return Become(Condition::kCurrent, now);
}

DeviceState::Change DeviceState::OnCycleAbandoned(Now now, std::optional<SteadyTime> next_try) {
  // Without a port nothing could answer; the lost port says so already.
  if (condition_ == Condition::kPortLost) {
    return std::nullopt;
  }
  if (condition_ != Condition::kNoReply) {
    since_ = now.wall;
    abandoned_ = 0;
  }
  ++abandoned_;
  next_try_s_.reset();
  if (next_try) {
    next_try_s_ =
        std::chrono::duration<double>(std::max(*next_try, now.steady) - now.steady).count();
  }
  condition_ = Condition::kNoReply;
  return Report(now);
}

DeviceState::Change DeviceState::OnPortLost(Now now) {
  if (condition_ == Condition::kPortLost) {
    return std::nullopt;
  }
  since_ = now.wall;
  abandoned_ = 0;
  next_try_s_.reset();
  port_back_.reset();
  condition_ = Condition::kPortLost;
  return Report(now);
}

DeviceState::Change DeviceState::OnPortBack(Now now) {
  if (condition_ != Condition::kPortLost) {
    return std::nullopt;
  }
  port_back_ = now.wall;
  since_.reset();
  condition_ = ConditionOfRecord(now.steady);
  return Report(now);
}

DeviceState::Change DeviceState::OnTimer(Now now) {
  if (condition_ != Condition::kCurrent) {
    return std::nullopt;
  }
  return Become(ConditionOfRecord(now.steady), now);
}

std::optional<DeviceState::SteadyTime> DeviceState::NextDeadline() const {
  if (condition_ != Condition::kCurrent) {
    return std::nullopt;
  }
  return last_round_->steady + kFreshFor + SteadyTime::duration(1);
}

Condition DeviceState::ConditionOfRecord(SteadyTime now) const {
  if (!last_round_) {
    return Condition::kNoData;
  }
  return now - last_round_->steady > kFreshFor ? Condition::kStale : Condition::kCurrent;
}

DeviceState::Change DeviceState::Become(Condition condition, Now now) {
  if (condition == condition_) {
    return std::nullopt;
  }
  condition_ = condition;
  return Report(now);
}

}  // namespace hosting
