#pragma once

#include <memory>
#include <set>
#include <string>

#include "events.h"

// Passes on only the chosen kinds of events.
class EventFilter : public services::EventSink {
 public:
  EventFilter(std::unique_ptr<services::EventSink> target, std::set<std::string> kinds)
      : target_(std::move(target)), kinds_(std::move(kinds)) {}

  void Publish(const services::PublishEvent& e) override {
    if (Wants("publish")) target_->Publish(e);
  }
  void BoolCheck(const services::BoolCheckEvent& e) override {
    if (Wants("check")) target_->BoolCheck(e);
  }
  void AnalogCheck(const services::AnalogCheckEvent& e) override {
    if (Wants("check")) target_->AnalogCheck(e);
  }
  void Values(const services::ValuesEvent& e) override {
    if (Wants("values")) target_->Values(e);
  }
  void Alarm(const services::AlarmEvent& e) override {
    if (Wants("alarm")) target_->Alarm(e);
  }
  void History(const services::HistoryEvent& e) override {
    if (Wants("history")) target_->History(e);
  }
  void Error(const services::ErrorEvent& e) override {
    if (Wants("error")) target_->Error(e);
  }

 private:
  bool Wants(const char* kind) const { return kinds_.count(kind) != 0; }

  std::unique_ptr<services::EventSink> target_;
  std::set<std::string> kinds_;
};
