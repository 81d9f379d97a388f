#pragma once

#include <string>
#include <vector>

#include "device_view.h"
#include "io/terminal_size.h"
#include "services/events.h"

namespace view {

// What the status screen shows, at a time.
struct ScreenContent {
  std::string heading;                     // the first line
  std::vector<std::string> host_lines;     // the broker link, the host's own last error
  std::vector<const DeviceView*> devices;  // in the order configured
  services::WallTime now;
};

// The screen's lines, at most size.rows of at most size.columns each. With
// one device: the heading, the host's lines and the device's block. With
// more: a table of one line per device (name, state, raised alarms, the
// summary's readings), then the blocks of as many devices as fit, those
// whose data is not current or that had an error in the last minute first,
// each group in the order configured; a last line says how many were left
// out. A raised alarm alone does not move a block: alarms come and go, the
// table counts them.
std::vector<std::string> ScreenLines(const ScreenContent& content, serial::TerminalSize size);

}  // namespace view
