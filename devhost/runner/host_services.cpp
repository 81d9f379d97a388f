/*
 * Gathers what a completed round produces for one device and passes it to the shared store,
 * history queue and event sink. Publish has to come first in a round: it sets the round number and
 * data id that SaveHistory and ReportValues then use.
 */
#include "host_services.h"

namespace runner {

HostServices::HostServices(unsigned device_id, const Json::Value& limits, const Shared& shared,
                           const profile::DeviceProfile& profile)
    : device_id_(device_id),
      shared_(shared),
      profile_(profile),
      thresholds_(device_id, services::ReadAnalogPoints(limits), shared.events) {}

void HostServices::Publish(int data_id, const unsigned char* bytes, unsigned length) {
  round_ = shared_.published.Publish(device_id_, data_id, bytes, length);
  published_data_id_ = data_id;
  thresholds_.BeginRound(round_);
  // Asking first spares the copy of the record when no sink wants it.
  if (shared_.events.Takes("publish")) {
    shared_.events.Emit(services::PublishEvent{device_id_, round_, data_id,
                                               std::vector<unsigned char>(bytes, bytes + length)});
  }
}

// The record carries the Unix time read here; now goes to the queue alone.
void HostServices::SaveHistory(const unsigned char* bytes, unsigned length,
                               HistoryQueue::Clock::time_point now) {
  if (shared_.history == nullptr) {
    return;
  }
  shared_.history->Save(
      {round_, {device_id_, published_data_id_, services::UnixTimeNow(), {bytes, bytes + length}}},
      now);
}

void HostServices::ReportValues(SMDSPDevice& device, const rtu::Counters& counters) {
  if (!shared_.events.Takes("values")) {
    return;
  }
  // The alarms are those active before the values are read.
  services::ValuesEvent event{device_id_, round_, {}, thresholds_.ActiveAlarms(), counters};
  for (const profile::ValueInfo& value : profile_.values) {
    try {
      event.values.push_back({value.name, device.Get_Value(0, value.name)});
    } catch (const std::exception& refused) {
      // A refused value keeps its place in the event with the reason as its text, so the rest are
      // still reported.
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

}  // namespace runner
