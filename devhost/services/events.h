#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "host_types.h"
#include "line_statistics.h"

namespace services {

// What the host reports while it drives devices. `round` counts the device's
// round completions from 1; every event of one completion carries its number.

struct PublishEvent {
  unsigned device = 0;
  std::uint64_t round = 0;
  int data_id = 0;
  std::vector<unsigned char> record;
};

struct BoolCheckEvent {
  unsigned device = 0;
  std::uint64_t round = 0;
  int seq = 0;
  std::string id;
  std::string code;
  std::string category;
  std::string description;
  bool value = false;
};

struct AnalogCheckEvent {
  unsigned device = 0;
  std::uint64_t round = 0;
  int seq = 0;
  std::string id;
  std::string description;
  float value = 0.0F;
};

// One named value of the round, or the message the device refused the name with.
struct NamedValue {
  std::string name;
  std::variant<float, std::string> value;
};

// The values a round ends with. The readable view also shows the alarms
// raised now and the slave's line counters; JSON lines leave those out.
struct ValuesEvent {
  unsigned device = 0;
  std::uint64_t round = 0;
  std::vector<NamedValue> values;
  std::vector<std::string> active_alarms;  // descriptions, oldest first
  rtu::Counters counters;                  // the device's slave on its line
};

// An alarm raised (change.state true) or cleared, as gathered into rule_values.
struct AlarmEvent {
  unsigned device = 0;
  std::uint64_t round = 0;
  rule_value change;
};

// One record stored; `rows` is how many the device keeps after the insert.
struct HistoryEvent {
  unsigned device = 0;
  std::uint64_t round = 0;
  std::int64_t row_id = 0;
  std::int64_t rows = 0;
};

enum class ErrorKind { kTimeout, kCrc, kException, kFrame, kPort, kPlugin };

// "timeout", "crc", "exception", "frame", "port" or "plugin".
const char* ErrorKindName(ErrorKind kind);

struct ErrorEvent {
  unsigned device = 0;
  ErrorKind kind = ErrorKind::kPlugin;
  std::string message;
};

// One event; a sink tells the kinds apart with std::visit.
using Event = std::variant<PublishEvent, BoolCheckEvent, AnalogCheckEvent, ValuesEvent, AlarmEvent,
                           HistoryEvent, ErrorEvent>;

// The event's kind as JSON lines and --event-kinds name it: "publish",
// "check" (both checks), "values", "alarm", "history" or "error".
const char* EventKindName(const Event& event);

// Every kind name, for checking a list of kinds.
std::set<std::string> EventKindNames();

// Where events go: a JSON lines file, the readable view, a filter, a test recorder.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void Emit(const Event& event) = 0;
};

}  // namespace services
