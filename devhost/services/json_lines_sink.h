#pragma once

#include <map>
#include <string>
#include <utility>

#include "events.h"
#include "json_text.h"
#include "output_file.h"

namespace services {

// Writes each event as one JSON object on its own line, UTF-8, a whole line
// at a time. Keys keep a fixed order: "event", "time", "device", "round", then
// the event's own fields, and last "name" for a device the user named.
class JsonLinesSink : public EventSink {
 public:
  // out belongs to the caller and outlives the sink; names: the devices' given
  // names, by device id.
  explicit JsonLinesSink(OutputFile& out, std::map<unsigned, std::string> names = {})
      : out_(out), names_(std::move(names)) {}

  void Emit(const Event& event) override;

 private:
  OutputFile& out_;
  std::map<unsigned, std::string> names_;
};

// A state event's fields after its device: "state", then "since",
// "last_round", "cycles_abandoned", "next_try_s" and "port_back" where they apply.
void AddStateFields(JsonObjectText& object, const StateEvent& event);

}  // namespace services
