#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analog_points.h"
#include "device_profile.h"
#include "device_services.h"
#include "events.h"
#include "null_services.h"
#include "plugin_library.h"
#include "threshold_services.h"

namespace history {

// A point that was raised or cleared by the round of one stored record.
struct Transition {
  std::int64_t unix_time = 0;  // of the record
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
// host ran, and the host's own threshold services say what changed. Nothing
// is published or stored. The plug-in writes its diagnostic lines to standard
// output; the caller decides where that goes.
class AlarmReplay : private NullServices, private services::EventSink {
 public:
  // limits: the analog limits the live host was given (its config's "limits").
  AlarmReplay(const runner::PluginLibrary& plugin, const profile::DeviceProfile& profile,
              unsigned device_id, const Json::Value& settings, services::AnalogPoints limits);
  ~AlarmReplay() override;

  // Runs the record's round; returns the transitions it made. A record the
  // device refuses (another size) makes none.
  std::vector<Transition> Feed(std::int64_t seq, std::int64_t unix_time,
                               const std::vector<unsigned char>& record);

 private:
  // DeviceServices: only the threshold services do anything.
  bool CheckThresholdBool(SMDVDevice& device, int kind, const std::string& id,
                          const std::string& code, const std::string& category,
                          const std::string& description, bool condition,
                          unsigned short seq) override;
  bool CheckThreshold(SMDVDevice& device, const std::string& id, const std::string& description,
                      const float& value, int seq) override;
  bool CheckAOReport(SMDVDevice& device, const std::string& id, float value) override;
  bool DoBatchCheckThreshold(SMDVDevice& device, std::vector<rule_value>& values) override;
  int SendSP(SMDVDevice& device, int data_id, const unsigned char* bytes, unsigned length,
             bool urgent) override;

  // EventSink: only alarms are kept, and only alarms are made.
  void Emit(const services::Event& event) override;
  bool Takes(std::string_view kind) const override { return kind == "alarm"; }

  const profile::DeviceProfile& profile_;
  services::ThresholdServices thresholds_;
  std::unique_ptr<SMDSPDevice> device_;
  ServicesAttachment attachment_;
  std::uint64_t round_ = 0;
  std::int64_t seq_ = 0;
  std::int64_t unix_time_ = 0;
  std::vector<Transition> made_;
};

}  // namespace history
