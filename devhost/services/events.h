#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host_types.h"
#include "rtu/line_statistics.h"

namespace services {

// What the host reports while it drives devices. `round` counts the device's
// round completions from 1; every event of one completion carries its number.
// `time` is when the event was made, on the wall clock.

using WallClock = std::chrono::system_clock;
using WallTime = WallClock::time_point;

struct PublishEvent {
  unsigned device = 0;
  std::uint64_t round = 0;
  int data_id = 0;
  std::vector<unsigned char> record;
  WallTime time = WallClock::now();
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
  WallTime time = WallClock::now();
};

struct AnalogCheckEvent {
  unsigned device = 0;
  std::uint64_t round = 0;
  int seq = 0;
  std::string id;
  std::string description;
  float value = 0.0F;
  WallTime time = WallClock::now();
};

// One named value of the round, or the message the device refused the name with.
struct NamedValue {
  std::string name;
  std::variant<float, std::string> value;
};

// The values a round ends with. The console also shows the alarms
// raised now and the slave's line counters; JSON lines leave those out.
struct ValuesEvent {
  unsigned device = 0;
  std::uint64_t round = 0;
  std::vector<NamedValue> values;
  std::vector<std::string> active_alarms;  // descriptions, oldest first
  rtu::Counters counters;                  // the device's slave on its line
  WallTime time = WallClock::now();
};

// An alarm raised (change.state true) or cleared, as gathered into rule_values.
struct AlarmEvent {
  unsigned device = 0;
  std::uint64_t round = 0;
  rule_value change;
  WallTime time = WallClock::now();
};

// One record stored; `rows` is how many the device keeps after the insert.
struct HistoryEvent {
  unsigned device = 0;
  std::uint64_t round = 0;
  std::int64_t row_id = 0;
  std::int64_t rows = 0;
  std::uint64_t waiting = 0;  // records left in the history queue behind this one
  WallTime time = WallClock::now();
};

enum class ErrorKind {
  kTimeout,
  kCrc,
  kException,
  kFrame,
  kPort,
  kPlugin,
  kHistory,
  kMqtt,
  kConfig
};

// "timeout", "crc", "exception", "frame", "port", "plugin", "history", "mqtt" or
// "config".
const char* ErrorKindName(ErrorKind kind);

// An error of a device, or of the host itself (no device: the MQTT broker, a
// config refused at a reload).
struct ErrorEvent {
  std::optional<unsigned> device;
  ErrorKind kind = ErrorKind::kPlugin;
  std::string message;
  WallTime time = WallClock::now();
};

// What the host knows of a device's data: its state. Stopped: the host no
// longer polls it (a reload took it out of the config).
enum class State { kNoData, kCurrent, kStale, kNoReply, kPortLost, kStopped };

// "no data yet", "current", "stale", "no reply", "port lost" or "stopped".
const char* StateName(State state);

// A device's state changed, or a further cycle was abandoned without reply.
struct StateEvent {
  unsigned device = 0;
  State state = State::kNoData;
  std::optional<WallTime> since;       // no reply, port lost: when it began
  std::optional<WallTime> last_round;  // the last record read, if any
  unsigned cycles_abandoned = 0;       // in a row, without a reply
  std::optional<double> next_try_s;    // no reply: seconds until the slave is asked again
  std::optional<WallTime> port_back;   // the port came back after it was lost
  WallTime time = WallClock::now();
};

// How the host's link to its MQTT broker stands: stalled is connected with
// nothing confirmed for too long.
enum class UpstreamState { kConnected, kStalled, kDown, kRefused };

// "connected", "stalled", "down" or "refused".
const char* UpstreamStateName(UpstreamState state);

// The link to the MQTT broker changed, or began to drop messages while down.
// It belongs to the host, not to a device.
struct UpstreamEvent {
  std::string broker;  // the one in use or tried, as given: mqtt://host:port
  UpstreamState state = UpstreamState::kDown;
  std::string message;        // why it is down or refused; empty when connected
  std::size_t queued = 0;     // messages waiting for the broker or its confirmation
  std::uint64_t dropped = 0;  // messages dropped at the queue's bound or refused since start
  std::optional<double>
      unconfirmed_s{};  // connected: how long the oldest sent waits for the broker
  WallTime time = WallClock::now();
};

// One event; a sink tells the kinds apart with std::visit.
using Event = std::variant<PublishEvent, BoolCheckEvent, AnalogCheckEvent, ValuesEvent, AlarmEvent,
                           HistoryEvent, ErrorEvent, StateEvent, UpstreamEvent>;

// The event's kind as JSON lines and --event-kinds name it: "publish",
// "check" (both checks), "values", "alarm", "history", "error", "state" or
// "upstream".
const char* EventKindName(const Event& event);
// The same for Event's alternative at index, below std::variant_size_v<Event>.
const char* EventKindNameAt(std::size_t index);

// Every kind name, for checking a list of kinds.
std::set<std::string> EventKindNames();

// Every kind name in the order of Event, as a text: "publish, check, ..., upstream".
std::string EventKindList();

// Where events go: a JSON lines file, the console, a filter, a test recorder.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void Emit(const Event& event) = 0;
  // Whether the sink does anything with events of the kind, named as
  // EventKindName names it; a host need not build those it does not take.
  virtual bool Takes(std::string_view /*kind*/) const { return true; }
  // The host's pass over its devices is done: a sink that gathers events
  // hands on what it holds.
  virtual void Flush() {}
};

}  // namespace services
