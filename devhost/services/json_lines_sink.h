#pragma once

#include "events.h"
#include "output_file.h"

namespace services {

// Writes each event as one JSON object on its own line, UTF-8, a whole line
// at a time. Keys keep a fixed order: "event", "time", "device", "round", then
// the event's own fields.
class JsonLinesSink : public EventSink {
 public:
  // out belongs to the caller and outlives the sink.
  explicit JsonLinesSink(OutputFile& out) : out_(out) {}

  void Emit(const Event& event) override;

 private:
  OutputFile& out_;
};

}  // namespace services
