/*
 * Stands in front of a sink it owns and drops events whose kind name is not in a fixed set;
 * flushes pass through unfiltered.
 */
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "events.h"

namespace services {

// Passes on only the chosen kinds of events, named as EventKindName names them.
class EventFilter : public EventSink {
 public:
  EventFilter(std::unique_ptr<EventSink> target, const std::set<std::string>& kinds)
      : target_(std::move(target)), kinds_(kinds.begin(), kinds.end()) {}

  void Emit(const Event& event) override {
    if (kinds_.count(EventKindName(event)) != 0) {
      target_->Emit(event);
    }
  }
  bool Takes(std::string_view kind) const override {
    // Both must agree, so a host need not build an event that either would drop.
    return kinds_.count(kind) != 0 && target_->Takes(kind);
  }
  void Flush() override { target_->Flush(); }

 private:
  std::unique_ptr<EventSink> target_;
  // The transparent comparison lets a string_view be looked up without building a string.
  std::set<std::string, std::less<>> kinds_;
};

}  // namespace services
