#pragma once

#include <string_view>

#include "events.h"

namespace runner {

// Hands every event to two sinks, first to second.
class EventTee : public services::EventSink {
 public:
  // Both belong to the caller and outlive the tee.
  EventTee(services::EventSink& first, services::EventSink& second)
      : first_(first), second_(second) {}

  void Emit(const services::Event& event) override {
    first_.Emit(event);
    second_.Emit(event);
  }
  bool Takes(std::string_view kind) const override {
    return first_.Takes(kind) || second_.Takes(kind);
  }

 private:
  services::EventSink& first_;
  services::EventSink& second_;
};

}  // namespace runner
