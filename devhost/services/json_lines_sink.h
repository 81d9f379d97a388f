#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include "check_members.h"
#include "events.h"
#include "json_text.h"
#include "output_file.h"
#include "profile/device_profile.h"

namespace services {

// What an event's line tells beside the event itself.
struct EventDetails {
  profile::ProfileOf profile_of;          // the device's profile; may be null
  std::map<unsigned, std::string> names;  // the devices' given names, by device id
};

// Writes each event as one JSON object on its own line, UTF-8, a whole line
// at a time. Keys keep a fixed order: "event", "time", "device", "round", then
// the event's own fields, then what the device's profile tells of them (an
// alarm's "kind" and English "label", the "units" of the values), and last
// "name" for a device the user named. Each line is built in one buffer the
// sink keeps; what a check's line says of its texts is written once and kept.
// The lines of a pass are handed to the output together, at Flush() or
// once they are 64 KiB.
class JsonLinesSink : public EventSink {
 public:
  // out belongs to the caller and outlives the sink.
  explicit JsonLinesSink(OutputFile& out, EventDetails details = {})
      : out_(out), details_(std::move(details)) {}

  ~JsonLinesSink() override { Flush(); }
  JsonLinesSink(const JsonLinesSink&) = delete;
  JsonLinesSink& operator=(const JsonLinesSink&) = delete;

  void Emit(const Event& event) override;
  void Flush() override;

 private:
  OutputFile& out_;
  EventDetails details_;
  JsonObjectText line_;
  std::string lines_;  // those not yet handed to out_
  std::size_t line_count_ = 0;
  CheckMembers check_members_;
};

// The event as one JSON object, as its line has it without the newline.
std::string EventJson(const Event& event, const EventDetails& details = {});

// A state event's fields after its device: "state", then "since",
// "last_round", "cycles_abandoned", "next_try_s" and "port_back" where they apply.
void AddStateFields(JsonObjectText& object, const StateEvent& event);

}  // namespace services
