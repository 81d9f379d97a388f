#pragma once

#include <map>

#include "device_profiles.h"
#include "events.h"
#include "output_file.h"
#include "round_view.h"

namespace runner {

// The readable view: one block per completed round, written when the round's
// values arrive, with errors as single lines in between.
class ConsoleSink : public services::EventSink {
 public:
  // out and profiles belong to the caller and outlive the sink.
  ConsoleSink(services::OutputFile& out, const DeviceProfiles& profiles)
      : out_(out), profiles_(profiles) {}

  void Emit(const services::Event& event) override;

 private:
  void On(const services::PublishEvent& event);
  void On(const services::AlarmEvent& event);
  void On(const services::ValuesEvent& event);
  void On(const services::ErrorEvent& event);
  // Checks and stored records are not shown.
  void On(const services::BoolCheckEvent& /*event*/) {}
  void On(const services::AnalogCheckEvent& /*event*/) {}
  void On(const services::HistoryEvent& /*event*/) {}

  services::OutputFile& out_;
  const DeviceProfiles& profiles_;
  std::map<unsigned, RoundView> rounds_;  // the round under way per device
};

}  // namespace runner
