#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "events.h"
#include "json_text.h"

namespace services {

// Writes each event as one JSON object on its own line, UTF-8, flushed per
// line. Keys keep a fixed order: "event", "device", "round", then the event's
// own fields.
class JsonLinesSink : public EventSink {
 public:
  // Opens the file, emptied first; "-" is standard output. Throws
  // std::runtime_error naming the path when it cannot be opened.
  explicit JsonLinesSink(const std::string& path);
  // Writes to a stream the caller keeps alive.
  explicit JsonLinesSink(std::ostream& out);

  void Publish(const PublishEvent& event) override;
  void BoolCheck(const BoolCheckEvent& event) override;
  void AnalogCheck(const AnalogCheckEvent& event) override;
  void Values(const ValuesEvent& event) override;
  void Alarm(const AlarmEvent& event) override;
  void History(const HistoryEvent& event) override;
  void Error(const ErrorEvent& event) override;

 private:
  // Throws std::runtime_error naming the output when the line cannot be written.
  void WriteLine(const JsonObjectText& object);

  std::string name_;
  std::ofstream file_;
  std::ostream* out_;
};

}  // namespace services
