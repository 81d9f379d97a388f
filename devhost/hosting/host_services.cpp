/*
 * Answers a plug-in's calls for one device and turns them into threshold checks, published
 * records, history rows and events. Threshold calls go to thresholds_, while SendSP publishes a
 * record and sets the round number that the history rows and value events after it carry.
 * SaveDeviceHistory therefore belongs after the SendSP of its record. Publish and values events
 * are built only when the sink takes them.
 */
#include "host_services.h"

#include <utility>

namespace hosting {

HostServices::HostServices(unsigned device_id, services::AnalogPoints limits, const Shared& shared,
                           const profile::DeviceProfile& profile,
                           const HistoryQueue::Clock::time_point& event_time)
    : device_id_(device_id),
      shared_(shared),
      profile_(profile),
      event_time_(event_time),
      thresholds_(device_id, std::move(limits), shared.events) {
  // Done in the body because the base class is constructed before thresholds_ exists.
  AnswerClearChecksBy(thresholds_.clear_checks());
}

bool HostServices::CheckThresholdBool(SMDVDevice& device, int /*kind*/, const std::string& id,
                                      const std::string& code, const std::string& category,
                                      const std::string& description, bool condition,
                                      unsigned short seq) {
  return thresholds_.CheckThresholdBool(id, code, category, description, condition, seq,
                                        device.rule_values);
}

bool HostServices::CheckThreshold(SMDVDevice& device, const std::string& id,
                                  const std::string& description, const float& value, int seq) {
  return thresholds_.CheckThreshold(id, description, value, seq, device.rule_values);
}

bool HostServices::CheckAOReport(SMDVDevice& /*device*/, const std::string& id, float value) {
  return thresholds_.CheckAOReport(id, value);
}

bool HostServices::DoBatchCheckThreshold(SMDVDevice& /*device*/, std::vector<rule_value>& values) {
  return services::ThresholdServices::DoBatchCheckThreshold(values);
}

int HostServices::SendSP(SMDVDevice& /*device*/, int data_id, const unsigned char* bytes,
                         unsigned length, bool /*urgent*/) {
  // The store numbers the round. Keeping the number and the data id here lets SaveDeviceHistory,
  // which receives neither, label its row with the record just published.
  round_ = shared_.published.Publish(device_id_, data_id, bytes, length);
  published_data_id_ = data_id;
  thresholds_.BeginRound(round_);
  // Asked first so that the record's bytes are copied only for a sink that takes them.
  if (shared_.events.Takes("publish")) {
    shared_.events.Emit(services::PublishEvent{device_id_, round_, data_id,
                                               std::vector<unsigned char>(bytes, bytes + length)});
  }
  return 0;
}

void HostServices::SaveDeviceHistory(SMDVDevice& /*device*/, const unsigned char* bytes,
                                     unsigned length) {
  if (shared_.history == nullptr) {
    return;
  }
  // Two clocks are used: the row gets Unix time, while the queue schedules its retries by
  // event_time_, a reference that gives the driver's event time as it stands at this call.
  shared_.history->Save(
      {round_, {device_id_, published_data_id_, services::UnixTimeNow(), {bytes, bytes + length}}},
      event_time_);
}

void HostServices::ReportValues(SMDSPDevice& device, const rtu::Counters& counters) {
  if (!shared_.events.Takes("values")) {
    return;
  }
  services::ValuesEvent event{device_id_, round_, {}, thresholds_.ActiveAlarms(), counters};
  for (const profile::ValueInfo& value : profile_.values) {
    // A value the device refuses by throwing is reported as the exception's text, so one refusal
    // does not cost the others.
    try {
      event.values.push_back({value.name, device.Get_Value(0, value.name)});
    } catch (const std::exception& refused) {
      event.values.push_back({value.name, std::string(refused.what())});
    }
  }
  shared_.events.Emit(event);
}

void HostServices::ReportError(services::ErrorKind kind, const std::string& message) {
  shared_.events.Emit(services::ErrorEvent{device_id_, kind, message});
}

void HostServices::ReportPluginError(const std::string& call, const std::exception& error) {
  ReportError(services::ErrorKind::kPlugin, call + " failed: " + error.what());
}

}  // namespace hosting
