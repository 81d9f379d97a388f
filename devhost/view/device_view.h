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

  std::string name;  // as configured: device id, port and slave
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

  // Takes the slave's counters at a time; keeps a minute of them.
  void Sample(services::WallTime at, const rtu::Counters& counters);
  bool HasCurrentData() const { return state.state == services::State::kCurrent; }
};

// The English label of a point, or empty.
std::string PointLabel(const DeviceView& view, const std::string& id);

// The device's state in words: "no reply since 20:31:05.123, 2 cycles
// abandoned, next try in 8 s".
std::string StateText(const services::StateEvent& state);

// The broker link in words: "upstream mqtt://host:1883 down: connection
// refused (12 queued, 0 dropped)".
std::string UpstreamText(const services::UpstreamEvent& event);

// The lines of the device's block on the status screen, each at most width columns.
std::vector<std::string> ScreenBlock(const DeviceView& view, std::size_t width);

// What the log shows of a round just read, one line per item without the time.
std::vector<std::string> RoundLines(const DeviceView& view);

// Cuts text to width terminal columns; CJK characters take two.
std::string FitColumns(const std::string& text, std::size_t width);

}  // namespace view
