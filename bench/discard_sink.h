#pragma once

#include "events.h"

// Takes every event and keeps none.
class DiscardSink final : public services::EventSink {
 public:
  void Publish(const services::PublishEvent& /*event*/) override {}
  void BoolCheck(const services::BoolCheckEvent& /*event*/) override {}
  void AnalogCheck(const services::AnalogCheckEvent& /*event*/) override {}
  void Values(const services::ValuesEvent& /*event*/) override {}
  void Alarm(const services::AlarmEvent& /*event*/) override {}
  void History(const services::HistoryEvent& /*event*/) override {}
  void Error(const services::ErrorEvent& /*event*/) override {}
};
