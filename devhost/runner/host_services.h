#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "device_profile.h"
#include "events.h"
#include "history_queue.h"
#include "line_statistics.h"
#include "publish_store.h"
#include "smd_sp_device.h"
#include "threshold_services.h"

namespace runner {

// What the host does for one device apart from its line: thresholds, the
// latest record, history, and the reports of the device's values and errors.
class HostServices {
 public:
  // What every device's services write to; it belongs to the caller and
  // outlives the services.
  struct Shared {
    services::EventSink& events;
    services::PublishStore& published;
    HistoryQueue* history;  // null: records are not stored
  };

  // profile belongs to the caller and outlives the services.
  HostServices(unsigned device_id, const Json::Value& limits, const Shared& shared,
               const profile::DeviceProfile& profile);

  services::ThresholdServices& Thresholds() { return thresholds_; }
  // Stores the record as the device's latest; it begins the next round.
  void Publish(int data_id, const unsigned char* bytes, unsigned length);
  // Stores the record in the history file, when there is one, or queues it
  // there (see HistoryQueue); now is the time of the round's completion.
  void SaveHistory(const unsigned char* bytes, unsigned length,
                   HistoryQueue::Clock::time_point now);

  // Reports the values the device gives now, named by its profile, with the
  // counters of its slave; the device is not asked when no sink takes them.
  void ReportValues(SMDSPDevice& device, const rtu::Counters& counters);
  void ReportError(services::ErrorKind kind, const std::string& message);
  void ReportPluginError(const std::string& call, const std::exception& error);
  void ReportState(const services::StateEvent& event) { shared_.events.Emit(event); }

  // Rounds completed, counted from 1 by Publish.
  std::uint64_t Rounds() const { return round_; }

 private:
  unsigned device_id_;
  const Shared& shared_;
  const profile::DeviceProfile& profile_;
  services::ThresholdServices thresholds_;
  std::uint64_t round_ = 0;
  int published_data_id_ = 0;  // data id of the record this round published
};

}  // namespace runner
