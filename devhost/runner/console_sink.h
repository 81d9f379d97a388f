#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "events.h"
#include "round_view.h"

// The readable view: one block per completed round, written when the round's
// values arrive, with errors as single lines in between.
class ConsoleSink : public services::EventSink {
 public:
  // What the view asks the runner about a device.
  struct DeviceState {
    std::vector<std::string> active_alarms;
    rtu::Counters counters;
    const profile::DeviceProfile* profile = nullptr;
  };
  using StateLookup = std::function<DeviceState(unsigned device)>;

  ConsoleSink(std::FILE* out, StateLookup lookup);

  void Publish(const services::PublishEvent& event) override;
  void BoolCheck(const services::BoolCheckEvent& event) override;
  void AnalogCheck(const services::AnalogCheckEvent& event) override;
  void Values(const services::ValuesEvent& event) override;
  void Alarm(const services::AlarmEvent& event) override;
  void History(const services::HistoryEvent& event) override;
  void Error(const services::ErrorEvent& event) override;

 private:
  std::FILE* out_;
  StateLookup lookup_;
  std::map<unsigned, RoundView> rounds_;  // the round under way per device
};
