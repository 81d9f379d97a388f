#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rtu/line_statistics.h"
#include "services/events.h"

namespace web {

// What the status page, the API and the metrics show: the host's events
// folded into one immutable picture. Made on the poll loop's thread, read by
// the server's threads; nothing in it is changed once it is published.

// One named value of the last round, with the profile's unit and label.
struct ValueReading {
  std::string name;  // as the device answers it and the events name it
  std::string label;
  std::string unit;
  std::optional<float> value;  // none: the device refused it
  std::string refusal;         // the device's message when it refused
};

// One summary item of the profile read from the last record: a state in
// words (engine, control) or a value with its unit (battery).
struct SummaryReading {
  std::string label;  // "engine"
  std::string field;  // "engine_state", as the record names it
  std::string unit;
  std::int64_t stored = 0;
  double value = 0;   // stored times the field's scale
  std::string state;  // the state's name; empty for a value item
};

// An alarm or status point raised now.
struct RaisedPoint {
  std::string id;
  bool status = false;      // a status point of the profile, not an alarm
  bool host_limit = false;  // devhost's own analog limit
  std::string text;         // the controller's own
  std::string label;        // the profile's English one
  std::uint64_t round = 0;
  services::WallTime since;
};

// Time from one completed round of a device to its next.
struct CycleHistogram {
  static constexpr std::array<double, 10> kBounds{0.1, 0.25, 0.5, 1, 1.5, 2, 3, 5, 10, 30};
  std::array<std::uint64_t, kBounds.size() + 1> counts{};  // per bucket, the last above all
  double sum_s = 0;
  std::uint64_t count = 0;

  void Add(double seconds);
};

// The last hour of a device's numbers, a point every kStep.
struct Trend {
  static constexpr std::chrono::seconds kStep{10};
  static constexpr std::chrono::seconds kSpan{3600};
  std::vector<std::string> series;     // value names, then the summary's value fields
  std::vector<std::int64_t> times_ms;  // since 1970, oldest first
  std::vector<float> numbers;          // one row of series per time; NaN: none
};

struct DeviceStatus {
  unsigned id = 0;
  std::string name;  // "device 1"
  std::string device_type;
  services::StateEvent state;
  std::uint64_t round = 0;
  std::optional<services::WallTime> last_round;
  // The last round's readings; shown only while the state is current.
  std::vector<ValueReading> values;
  std::vector<SummaryReading> summary;
  std::vector<RaisedPoint> raised;  // by point id
  rtu::Counters frames;             // the slave's since start
  rtu::Counters frames_last_minute;
  std::map<std::string, std::uint64_t> errors;  // by kind, since start
  std::optional<services::ErrorEvent> last_error;
  CycleHistogram cycles;
  std::int64_t history_rows = 0;  // the device keeps in the history file
  std::uint64_t history_stored = 0;
  std::optional<services::WallTime> history_last;
  std::shared_ptr<const Trend> trend;

  bool Current() const { return state.state == services::State::kCurrent; }
};

struct Snapshot {
  services::WallTime made;
  std::string version;
  std::vector<DeviceStatus> devices;  // by id
  std::optional<services::UpstreamEvent> upstream;
  std::optional<services::ErrorEvent> host_error;  // the host's own last error
  bool history = false;                            // records are stored
  std::uint64_t history_waiting = 0;               // records in the history queue, not stored yet
  std::uint64_t events = 0;                        // folded since start

  const DeviceStatus* Device(unsigned id) const;
};

}  // namespace web
