#pragma once

#include <json/value.h>

#include <string>

#include "serial/line_format.h"

namespace hosting {

// One device the host drives, as its user configured it.
struct DeviceConfig {
  std::string name;                         // as the user calls it; empty: "device N"
  std::string port;                         // path of the serial port
  serial::LineFormat format;                // baud 0: the device's own
  unsigned slave = 1;                       // Modbus slave address, 1 to 247
  unsigned device_id = 1;                   // the device's data id
  Json::Value settings{Json::objectValue};  // handed to InitSetting
  Json::Value limits{Json::objectValue};    // analog limits per point id
  double interval_seconds = 1.0;            // from one cycle start to the next
  unsigned timeout_ms = 1000;               // response timeout
  unsigned retries = 2;                     // transmissions after the first
  bool echo = false;                        // the adapter echoes what it sends
};

}  // namespace hosting
