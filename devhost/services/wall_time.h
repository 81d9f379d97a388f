#pragma once

#include <string>

#include "events.h"

namespace services {

// ISO 8601 in local time with milliseconds and the offset:
// "2026-12-18T20:31:05.123+01:00".
std::string IsoLocalTime(WallTime time);

// The local time of day with milliseconds: "20:31:05.123".
std::string LocalClockTime(WallTime time);

}  // namespace services
