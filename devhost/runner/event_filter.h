#pragma once

#include <memory>
#include <set>
#include <string>

#include "events.h"

namespace runner {

// Passes on only the chosen kinds of events, named as EventKindName names them.
class EventFilter : public services::EventSink {
 public:
  EventFilter(std::unique_ptr<services::EventSink> target, std::set<std::string> kinds)
      : target_(std::move(target)), kinds_(std::move(kinds)) {}

  void Emit(const services::Event& event) override {
    if (kinds_.count(services::EventKindName(event)) != 0) {
      target_->Emit(event);
    }
  }

 private:
  std::unique_ptr<services::EventSink> target_;
  std::set<std::string> kinds_;
};

}  // namespace runner
