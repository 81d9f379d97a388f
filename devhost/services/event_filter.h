#pragma once

#include <memory>
#include <set>
#include <string>

#include "events.h"

namespace services {

// Passes on only the chosen kinds of events, named as EventKindName names them.
class EventFilter : public EventSink {
 public:
  EventFilter(std::unique_ptr<EventSink> target, std::set<std::string> kinds)
      : target_(std::move(target)), kinds_(std::move(kinds)) {}

  void Emit(const Event& event) override {
    if (kinds_.count(EventKindName(event)) != 0) {
      target_->Emit(event);
    }
  }

 private:
  std::unique_ptr<EventSink> target_;
  std::set<std::string> kinds_;
};

}  // namespace services
