#include "console_sink.h"

#include <sstream>
#include <variant>

ConsoleSink::ConsoleSink(std::FILE* out, StateLookup lookup)
    : out_(out), lookup_(std::move(lookup)) {}

void ConsoleSink::Publish(const services::PublishEvent& event) {
  RoundView& view = rounds_[event.device];
  view = RoundView{};
  view.device_id = event.device;
  view.round = event.round;
  view.record = event.record;
}

void ConsoleSink::BoolCheck(const services::BoolCheckEvent& /*event*/) {}
void ConsoleSink::AnalogCheck(const services::AnalogCheckEvent& /*event*/) {}
void ConsoleSink::History(const services::HistoryEvent& /*event*/) {}

void ConsoleSink::Alarm(const services::AlarmEvent& event) {
  RoundView& view = rounds_[event.device];
  (event.change.state ? view.raised : view.cleared).push_back(event.change.description);
}

void ConsoleSink::Values(const services::ValuesEvent& event) {
  RoundView& view = rounds_[event.device];
  for (const services::NamedValue& named : event.values) {
    std::ostringstream text;
    if (const float* number = std::get_if<float>(&named.value)) {
      text << *number;
    } else {
      text << "(" << std::get<std::string>(named.value) << ")";
    }
    view.values.emplace_back(named.name, text.str());
  }
  const DeviceState state = lookup_(event.device);
  view.active_alarms = state.active_alarms;
  view.counters = state.counters;
  view.profile = state.profile;
  std::fputs(FormatRoundView(view).c_str(), out_);
  std::fflush(out_);
  view.values.clear();
  view.raised.clear();
  view.cleared.clear();
}

void ConsoleSink::Error(const services::ErrorEvent& event) {
  std::fprintf(out_, "device %u  %s: %s\n", event.device, services::ErrorKindName(event.kind),
               event.message.c_str());
  std::fflush(out_);
}
