#pragma once

#include <json/value.h>

#include <map>
#include <optional>
#include <string>

namespace services {

// The host's configuration of one analog point.
struct AnalogPoint {
  std::optional<float> low;   // alarm below this
  std::optional<float> high;  // alarm above this
  float deadband = 0.0F;      // change that CheckAOReport ignores
  std::string description;    // for alarms when the check passes none
};

using AnalogPoints = std::map<std::string, AnalogPoint>;

// Reads {"<point id>": {"low": n, "high": n, "deadband": n, "description": s}, ...},
// every member optional; null reads as no points. Throws std::invalid_argument
// naming the point on an unknown key, a wrong type, low above high or a
// negative deadband.
AnalogPoints ReadAnalogPoints(const Json::Value& config);

// Whether the value is below low or above high; a NaN is out of range when
// any limit is set.
bool OutOfRange(const AnalogPoint& point, float value);

}  // namespace services
