#pragma once

#include <string_view>

#include "events.h"

namespace services {

// Hands every event to two sinks, first to second.
class EventTee : public EventSink {
 public:
  // Both belong to the caller and outlive the tee.
  EventTee(EventSink& first, EventSink& second) : first_(first), second_(second) {}

  void Emit(const Event& event) override {
    first_.Emit(event);
    second_.Emit(event);
  }
  bool Takes(std::string_view kind) const override {
    return first_.Takes(kind) || second_.Takes(kind);
  }
  void Flush() override {
    first_.Flush();
    second_.Flush();
  }

 private:
  EventSink& first_;
  EventSink& second_;
};

}  // namespace services
