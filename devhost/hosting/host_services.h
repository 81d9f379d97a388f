#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "history_queue.h"
#include "profile/device_profile.h"
#include "rtu/line_statistics.h"
#include "runtime/round_services.h"
#include "services/analog_points.h"
#include "services/events.h"
#include "services/publish_store.h"
#include "services/threshold_services.h"
#include "smd_sp_device.h"

namespace hosting {

// What the host does for one device's round (thresholds, the latest record,
// history) and the reports of its values, errors and state.
class HostServices final : public RoundServices {
 public:
  // What every device's services write to; it belongs to the caller and
  // outlives the services.
  struct Shared {
    services::EventSink& events;
    services::PublishStore& published;
    HistoryQueue* history;  // null: records are not stored
  };

  // profile belongs to the caller and outlives the services. event_time is the
  // time of the event the device is handling, kept by its driver: the
  // plug-in's calls into the host carry none of their own; it outlives the
  // services too.
  HostServices(unsigned device_id, services::AnalogPoints limits, const Shared& shared,
               const profile::DeviceProfile& profile,
               const HistoryQueue::Clock::time_point& event_time);

  // RoundServices. SendSP stores the record as the device's latest and begins
  // the next round; SaveDeviceHistory stores it in the history file, when
  // there is one, or queues it there (see HistoryQueue).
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
  void SaveDeviceHistory(SMDVDevice& device, const unsigned char* bytes, unsigned length) override;

  // Reports the values the device gives now, named by its profile, with the
  // counters of its slave; the device is not asked when no sink takes them.
  void ReportValues(SMDSPDevice& device, const rtu::Counters& counters);
  void ReportError(services::ErrorKind kind, const std::string& message);
  void ReportPluginError(const std::string& call, const std::exception& error);
  void ReportState(const services::StateEvent& event) { shared_.events.Emit(event); }

  // Rounds completed, counted from 1 by SendSP.
  std::uint64_t Rounds() const { return round_; }

 private:
  unsigned device_id_;
  const Shared& shared_;
  const profile::DeviceProfile& profile_;
  const HistoryQueue::Clock::time_point& event_time_;
  services::ThresholdServices thresholds_;
  std::uint64_t round_ = 0;
  int published_data_id_ = 0;  // data id of the record this round published
};

}  // namespace hosting
