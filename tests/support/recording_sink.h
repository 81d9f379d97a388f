#pragma once

#include <string>
#include <variant>
#include <vector>

#include "services/events.h"

// Keeps every event in order.
class RecordingSink : public services::EventSink {
 public:
  void Emit(const services::Event& event) override { events.push_back(event); }

  // The kinds as they came ("check", "alarm", ...).
  std::vector<std::string> Order() const {
    std::vector<std::string> order;
    for (const services::Event& event : events) {
      order.emplace_back(services::EventKindName(event));
    }
    return order;
  }

  // The events of one kind, in order.
  template <typename Kind>
  std::vector<Kind> Of() const {
    std::vector<Kind> found;
    for (const services::Event& event : events) {
      if (const Kind* kind = std::get_if<Kind>(&event)) {
        found.push_back(*kind);
      }
    }
    return found;
  }

  std::vector<services::Event> events;
};
