#pragma once

#include <memory>

#include "hosting/line.h"
#include "options.h"

namespace runner {

// The line of a device's port: a serial port, or a TCP link to a Modbus TCP
// gateway (tcp://) or to a serial device server (rtu+tcp://). A link's host
// is resolved here, before the loop runs: one that does not resolve throws
// UsageError naming the device.
std::unique_ptr<hosting::Line> MakeLine(const DeviceConfig& config);

}  // namespace runner
