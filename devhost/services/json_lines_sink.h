#pragma once

#include "events.h"
#include "output_file.h"

namespace services {

// Writes each event as one JSON object on its own line, UTF-8, flushed per
// line. Keys keep a fixed order: "event", "time", "device", "round", then the
// event's own fields.
class JsonLinesSink : public EventSink {
 public:
  // out belongs to the caller and outlives the sink.
  explicit JsonLinesSink(OutputFile& out) : out_(out) {}

  // Throws std::runtime_error naming the output when the line cannot be written.
  void Emit(const Event& event) override;

 private:
  OutputFile& out_;
};

}  // namespace services
