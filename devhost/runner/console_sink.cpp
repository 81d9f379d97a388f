/*
 * Gathers the events of each device into a round view and prints it when the values arrive. A
 * publish event starts the view afresh, alarm events add to it, and the values event completes and
 * writes it. Errors are written at once and leave the views alone.
 */
#include "console_sink.h"

#include <sstream>
#include <string>
#include <variant>

namespace runner {

void ConsoleSink::Emit(const services::Event& event) {
  std::visit([this](const auto& kind) { On(kind); }, event);
}

void ConsoleSink::On(const services::PublishEvent& event) {
  RoundView& view = rounds_[event.device];
  // Drops what the previous round left, including alarms not yet printed.
  view = RoundView{};
  view.device_id = event.device;
  view.round = event.round;
  view.record = event.record;
}

void ConsoleSink::On(const services::AlarmEvent& event) {
  RoundView& view = rounds_[event.device];
  (event.change.state ? view.raised : view.cleared).push_back(event.change.description);
}

void ConsoleSink::On(const services::ValuesEvent& event) {
  RoundView& view = rounds_[event.device];
  for (const services::NamedValue& named : event.values) {
    std::ostringstream text;
    if (const float* number = std::get_if<float>(&named.value)) {
      text << *number;
    } else {
      // Parentheses set text values apart from numbers.
      text << "(" << std::get<std::string>(named.value) << ")";
    }
    view.values.emplace_back(named.name, text.str());
  }
  view.active_alarms = event.active_alarms;
  view.counters = event.counters;
  view.profile = profiles_.ForDevice(event.device);
  out_.Write(FormatRoundView(view));
  // The lists are emptied so that another values event without a new publish does not print them
  // twice; round and record stay.
  view.values.clear();
  view.raised.clear();
  view.cleared.clear();
}

void ConsoleSink::On(const services::ErrorEvent& event) {
  out_.Write("device " + std::to_string(event.device) + "  " + services::ErrorKindName(event.kind) +
             ": " + event.message + "\n");
}

}  // namespace runner
