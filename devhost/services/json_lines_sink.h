#pragma once

#include <utility>

#include "events.h"
#include "json_text.h"
#include "output_file.h"
#include "profile/device_profile.h"

namespace services {

// Writes each event as one JSON object on its own line, UTF-8, a whole line
// at a time. Keys keep a fixed order: "event", "time", "device", "round", then
// the event's own fields, then what the device's profile tells of them: an
// alarm's "kind" and English "label", the "units" of the values.
class JsonLinesSink : public EventSink {
 public:
  // out belongs to the caller and outlives the sink; profile_of may be null
  // (no device has a profile).
  explicit JsonLinesSink(OutputFile& out, profile::ProfileOf profile_of = nullptr)
      : out_(out), profile_of_(std::move(profile_of)) {}

  void Emit(const Event& event) override;

 private:
  OutputFile& out_;
  profile::ProfileOf profile_of_;
};

// The event as one JSON object, as its line has it without the newline;
// profile_of as for JsonLinesSink.
std::string EventJson(const Event& event, const profile::ProfileOf& profile_of = nullptr);

// A state event's fields after its device: "state", then "since",
// "last_round", "cycles_abandoned", "next_try_s" and "port_back" where they apply.
void AddStateFields(JsonObjectText& object, const StateEvent& event);

}  // namespace services
