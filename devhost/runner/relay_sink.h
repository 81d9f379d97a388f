#pragma once

#include "events.h"

// Passes events on to a sink chosen later, so the runner can be built and
// checked before any output file is opened. Events without a target are dropped.
class RelaySink : public services::EventSink {
 public:
  void SetTarget(services::EventSink* target) { target_ = target; }

  void Publish(const services::PublishEvent& event) override { Relay(&EventSink::Publish, event); }
  void BoolCheck(const services::BoolCheckEvent& event) override {
    Relay(&EventSink::BoolCheck, event);
  }
  void AnalogCheck(const services::AnalogCheckEvent& event) override {
    Relay(&EventSink::AnalogCheck, event);
  }
  void Values(const services::ValuesEvent& event) override { Relay(&EventSink::Values, event); }
  void Alarm(const services::AlarmEvent& event) override { Relay(&EventSink::Alarm, event); }
  void History(const services::HistoryEvent& event) override { Relay(&EventSink::History, event); }
  void Error(const services::ErrorEvent& event) override { Relay(&EventSink::Error, event); }

 private:
  template <typename Event>
  void Relay(void (EventSink::*handler)(const Event&), const Event& event) {
    if (target_ != nullptr) {
      (target_->*handler)(event);
    }
  }

  services::EventSink* target_ = nullptr;
};
