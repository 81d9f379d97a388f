#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "services/events.h"

// Keeps every event in order; takes every kind, or only those in `takes`.
class RecordingSink : public services::EventSink {
 public:
  void Emit(const services::Event& event) override { events.push_back(event); }
  bool Takes(std::string_view kind) const override {
    return !takes || takes->count(std::string(kind)) != 0;
  }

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
  std::optional<std::set<std::string>> takes;
};
