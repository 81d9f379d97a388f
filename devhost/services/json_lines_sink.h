#pragma once

#include "events.h"
#include "json_text.h"
#include "output_file.h"

namespace services {

// Writes each event as one JSON object on its own line, UTF-8, a whole line
// at a time. Keys keep a fixed order: "event", "time", "device", "round", then
// the event's own fields. Each line is built in one buffer the sink keeps.
class JsonLinesSink : public EventSink {
 public:
  // out belongs to the caller and outlives the sink.
  explicit JsonLinesSink(OutputFile& out) : out_(out) {}

  void Emit(const Event& event) override;

 private:
  OutputFile& out_;
  JsonObjectText line_;
};

// A state event's fields after its device: "state", then "since",
// "last_round", "cycles_abandoned", "next_try_s" and "port_back" where they apply.
void AddStateFields(JsonObjectText& object, const StateEvent& event);

}  // namespace services
