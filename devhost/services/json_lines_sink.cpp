#include "json_lines_sink.h"

#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <variant>

#include "hex.h"

namespace services {
namespace {

// The keys every round event starts with.
JsonObjectText Start(const char* event, unsigned device, std::uint64_t round) {
  JsonObjectText object;
  object.Add("event", event).Add("device", device).Add("round", round);
  return object;
}

JsonObjectText ValuesObject(const std::vector<NamedValue>& values) {
  JsonObjectText object;
  for (const NamedValue& named : values) {
    std::visit([&](const auto& value) { object.Add(named.name, value); }, named.value);
  }
  return object;
}

}  // namespace

JsonLinesSink::JsonLinesSink(const std::string& path) : name_(path), out_(&std::cout) {
  if (path == "-") {
    name_ = "standard output";
    return;
  }
  file_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file_) {
    throw std::runtime_error("event output " + path + ": cannot open for writing");
  }
  out_ = &file_;
}

JsonLinesSink::JsonLinesSink(std::ostream& out) : name_("stream"), out_(&out) {}

void JsonLinesSink::Publish(const PublishEvent& event) {
  WriteLine(Start("publish", event.device, event.round)
                .Add("data_id", event.data_id)
                .Add("record", LowerHex(event.record)));
}

void JsonLinesSink::BoolCheck(const BoolCheckEvent& event) {
  WriteLine(Start("check", event.device, event.round)
                .Add("seq", event.seq)
                .Add("id", event.id)
                .Add("code", event.code)
                .Add("category", event.category)
                .Add("description", event.description)
                .Add("value", event.value));
}

void JsonLinesSink::AnalogCheck(const AnalogCheckEvent& event) {
  WriteLine(Start("check", event.device, event.round)
                .Add("seq", event.seq)
                .Add("id", event.id)
                .Add("description", event.description)
                .Add("value", event.value));
}

void JsonLinesSink::Values(const ValuesEvent& event) {
  WriteLine(Start("values", event.device, event.round).Add("values", ValuesObject(event.values)));
}

void JsonLinesSink::Alarm(const AlarmEvent& event) {
  const rule_value& change = event.change;
  WriteLine(Start("alarm", event.device, event.round)
                .Add("id", change.id)
                .Add("code", change.code)
                .Add("category", change.category)
                .Add("description", change.description)
                .Add("seq", change.seq)
                .Add("state", change.state ? "raised" : "cleared")
                .Add("value", change.value));
}

void JsonLinesSink::History(const HistoryEvent& event) {
  WriteLine(Start("history", event.device, event.round)
                .Add("row_id", event.row_id)
                .Add("rows", event.rows));
}

void JsonLinesSink::Error(const ErrorEvent& event) {
  WriteLine(JsonObjectText()
                .Add("event", "error")
                .Add("device", event.device)
                .Add("kind", ErrorKindName(event.kind))
                .Add("message", event.message));
}

void JsonLinesSink::WriteLine(const JsonObjectText& object) {
  *out_ << object.Text() << '\n';
  out_->flush();
  if (!*out_) {
    throw std::runtime_error("event output " + name_ + ": write failed");
  }
}

}  // namespace services
