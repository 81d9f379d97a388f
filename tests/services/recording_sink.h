/*
 * A test double for the event sink: each callback appends a short name to one shared list, and the
 * check and alarm callbacks also copy the event into a list of its kind. A test can so compare the
 * sequence across kinds as well as the contents.
 */
#pragma once

#include <string>
#include <vector>

#include "events.h"

// Keeps every event; `order` names them as they came ("check", "alarm", ...).
class RecordingSink : public services::EventSink {
 public:
  std::vector<std::string> order;
  std::vector<services::BoolCheckEvent> bool_checks;
  std::vector<services::AnalogCheckEvent> analog_checks;
  std::vector<services::AlarmEvent> alarms;

  void Publish(const services::PublishEvent&) override { order.emplace_back("publish"); }
  void BoolCheck(const services::BoolCheckEvent& event) override {
    // Bool and analog checks share this name, so the order alone cannot tell them apart.
    order.emplace_back("check");
    bool_checks.push_back(event);
  }
  void AnalogCheck(const services::AnalogCheckEvent& event) override {
    order.emplace_back("check");
    analog_checks.push_back(event);
  }
  void Values(const services::ValuesEvent&) override { order.emplace_back("values"); }
  void Alarm(const services::AlarmEvent& event) override {
    order.emplace_back("alarm");
    alarms.push_back(event);
  }
  void History(const services::HistoryEvent&) override { order.emplace_back("history"); }
  void Error(const services::ErrorEvent&) override { order.emplace_back("error"); }
};
