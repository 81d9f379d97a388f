#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hosting/host_services.h"
#include "hosting/plugin_library.h"
#include "profile/device_profile.h"
#include "runtime/device_services.h"
#include "runtime/null_services.h"
#include "services/analog_points.h"
#include "services/events.h"
#include "services/publish_store.h"

namespace history {

// A point that was raised or cleared by the round of one stored record.
struct Transition {
  std::chrono::milliseconds unix_time{0};  // of the record
  std::int64_t seq = 0;
  bool raised = false;
  bool status = false;      // the profile calls the point a state, not an alarm
  std::string id;           // point id
  std::string description;  // the controller's text
  std::string label;        // the profile's English label; empty when it has none
  float value = 0.0F;
};

// One device of the plug-in on a scratch host: every stored record is handed
// to it as a cached record (LoadFromCache), so it runs the round the live
// host ran, and the live host's own services say what changed. Nothing is
// published or stored. The plug-in writes its diagnostic lines to standard
// output; the caller decides where that goes.
class AlarmReplay : private services::EventSink {
 public:
  // limits: the analog limits the live host was given (its config's "limits").
  AlarmReplay(const hosting::PluginLibrary& plugin, const profile::DeviceProfile& profile,
              unsigned device_id, const Json::Value& settings, services::AnalogPoints limits);
  ~AlarmReplay() override;

  // Runs the record's round; returns the transitions it made. A record the
  // device refuses (another size) makes none.
  std::vector<Transition> Feed(std::int64_t seq, std::chrono::milliseconds unix_time,
                               const std::vector<unsigned char>& record);

 private:
  // EventSink: only alarms are kept, and only alarms are made.
  void Emit(const services::Event& event) override;
  bool Takes(std::string_view kind) const override { return kind == "alarm"; }

  const profile::DeviceProfile& profile_;
  services::PublishStore published_;  // the latest record, which no one reads
  hosting::HostServices::Shared shared_{*this, published_, nullptr};
  hosting::HistoryQueue::Clock::time_point no_time_;  // nothing is stored, so no time is needed
  hosting::HostServices services_;
  NullLineServices line_;  // the record comes from the cache, not from a line
  std::unique_ptr<SMDSPDevice> device_;
  ServicesAttachment attachment_;
  std::int64_t seq_ = 0;
  std::chrono::milliseconds unix_time_{0};
  std::vector<Transition> made_;
};

}  // namespace history
