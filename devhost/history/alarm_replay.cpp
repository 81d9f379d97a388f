/*
 * Feeds stored records to a plug-in device one at a time and collects the alarm changes each round
 * reports. Feed notes the record's seq and time, LoadFromCache runs the round, and the services
 * call Emit, which puts both on each change it adds to made_. Records must come in their stored
 * order, as what counts as a change depends on the rounds before.
 */
#include "alarm_replay.h"

#include <utility>
#include <variant>

namespace history {

AlarmReplay::AlarmReplay(const hosting::PluginLibrary& plugin,
                         const profile::DeviceProfile& profile, unsigned device_id,
                         const Json::Value& settings, services::AnalogPoints limits)
    : profile_(profile),
      services_(device_id, std::move(limits), shared_, profile, no_time_),
      device_(plugin.CreateDevice()) {
  // Attached before Init, so that host calls made while the device is set up already have services
  // to go to.
  attachment_ = AttachServices(*device_, services_, line_);
  device_->Init(std::weak_ptr<SMDController>(), device_id, Json::Value());
  device_->InitSetting(settings);
}

AlarmReplay::~AlarmReplay() = default;

std::vector<Transition> AlarmReplay::Feed(std::int64_t seq, std::chrono::milliseconds unix_time,
                                          const std::vector<unsigned char>& record) {
  seq_ = seq;
  unix_time_ = unix_time;
  // Cleared before the round, as setting up may have emitted changes and a moved-from vector has
  // no promised content.
  made_.clear();
  device_->LoadFromCache(record.data(), static_cast<int>(record.size()));
  return std::move(made_);
}

void AlarmReplay::Emit(const services::Event& event) {
  const auto* alarm = std::get_if<services::AlarmEvent>(&event);
  if (alarm == nullptr) {
    return;
  }
  const rule_value& change = alarm->change;
  made_.push_back({unix_time_, seq_, change.state, profile_.status_points.count(change.id) > 0,
                   change.id, change.description, profile_.PointLabel(change.id), change.value});
}

}  // namespace history
