#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "profile/device_profile.h"
#include "rtu/line_statistics.h"
#include "services/events.h"

namespace view {

// How the console names a device.
struct DeviceName {
  std::string name;   // as configured, or "device 4"
  std::string title;  // with its id and place: "north (device 4, /dev/ttyUSB0 slave 3)"
};

// What the console knows of one device. Values, status and alarms come
// only from events of records that were read.
struct DeviceView {
  struct Raised {
    std::string description;  // the controller's own text, or the limit's
    bool host_limit = false;  // devhost's analog limit, not the controller's alarm word
  };
  struct Sample {
    services::WallTime at;
    rtu::Counters counters;
  };

  DeviceName name;
  const profile::DeviceProfile* profile = nullptr;
  services::StateEvent state;
  std::uint64_t round = 0;
  std::optional<services::WallTime> last_round;             // when the last record was read
  std::uint64_t logged_round = 0;                           // the last round the log showed
  std::vector<unsigned char> record;                        // the last read; empty before
  std::vector<std::pair<std::string, std::string>> values;  // name, value with its unit
  std::map<std::string, Raised> alarms;                     // raised now, by point id
  std::set<std::string> status_on;                          // status points now on
  std::deque<Sample> samples;  // the slave's counters over the last minute
  std::string last_error;      // with its time
  std::optional<services::WallTime> last_error_at;

  // Takes the slave's counters at a time; keeps a minute of them.
  void Sample(services::WallTime at, const rtu::Counters& counters);
  bool HasCurrentData() const { return state.state == services::State::kCurrent; }
  // Not current, or an error in the last minute.
  bool NeedsAttention(services::WallTime now) const;
};

// The English label of a point, or empty.
std::string PointLabel(const DeviceView& view, const std::string& id);

// The device's state in words: "no reply since 20:31:05.123, 2 cycles
// abandoned, next try in 8 s".
std::string StateText(const services::StateEvent& state);

// The broker link in words: "upstream mqtt://host:1883 down: connection
// refused (12 queued, 0 dropped)".
std::string UpstreamText(const services::UpstreamEvent& event);

// The device's block on the status screen: lines of at most width columns,
// as many whatever the device's state (the count depends on its profile and
// the width only).
std::vector<std::string> ScreenBlock(const DeviceView& view, std::size_t width);

// The profile's summary of the last record read: "engine" and "running (7)".
std::vector<std::pair<std::string, std::string>> SummaryItems(const DeviceView& view);

// What the log shows of a round just read, one line per item without the time.
std::vector<std::string> RoundLines(const DeviceView& view);

}  // namespace view
