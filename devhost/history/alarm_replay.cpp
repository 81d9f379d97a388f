#include "alarm_replay.h"

#include <utility>
#include <variant>

namespace history {

AlarmReplay::AlarmReplay(const runner::PluginLibrary& plugin, const profile::DeviceProfile& profile,
                         unsigned device_id, const Json::Value& settings,
                         services::AnalogPoints limits)
    : profile_(profile),
      thresholds_(device_id, std::move(limits), *this),
      device_(plugin.CreateDevice()) {
  attachment_ = AttachServices(*device_, *this);
  device_->Init(std::weak_ptr<SMDController>(), device_id, Json::Value());
  device_->InitSetting(settings);
}

AlarmReplay::~AlarmReplay() = default;

std::vector<Transition> AlarmReplay::Feed(std::int64_t seq, std::chrono::milliseconds unix_time,
                                          const std::vector<unsigned char>& record) {
  seq_ = seq;
  unix_time_ = unix_time;
  made_.clear();
  device_->LoadFromCache(record.data(), static_cast<int>(record.size()));
  return std::move(made_);
}

bool AlarmReplay::CheckThresholdBool(SMDVDevice& device, int /*kind*/, const std::string& id,
                                     const std::string& code, const std::string& category,
                                     const std::string& description, bool condition,
                                     unsigned short seq) {
  return thresholds_.CheckThresholdBool(id, code, category, description, condition, seq,
                                        device.rule_values);
}

bool AlarmReplay::CheckThreshold(SMDVDevice& device, const std::string& id,
                                 const std::string& description, const float& value, int seq) {
  return thresholds_.CheckThreshold(id, description, value, seq, device.rule_values);
}

bool AlarmReplay::CheckAOReport(SMDVDevice& /*device*/, const std::string& id, float value) {
  return thresholds_.CheckAOReport(id, value);
}

bool AlarmReplay::DoBatchCheckThreshold(SMDVDevice& /*device*/, std::vector<rule_value>& values) {
  return services::ThresholdServices::DoBatchCheckThreshold(values);
}

// A round begins with its publish, as on the live host.
int AlarmReplay::SendSP(SMDVDevice& /*device*/, int /*data_id*/, const unsigned char* /*bytes*/,
                        unsigned /*length*/, bool /*urgent*/) {
  thresholds_.BeginRound(++round_);
  return 0;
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
