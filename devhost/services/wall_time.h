#pragma once

#include <cstddef>
#include <string>

#include "events.h"

namespace services {

// ISO 8601 in local time with milliseconds and the offset:
// "2026-12-18T20:31:05.123+01:00".
std::string IsoLocalTime(WallTime time);
// The same written at to, which has kMostIsoLocalTime bytes of room; returns
// its end. The text of the last second is kept (one for each thread), so the
// events of a round share one conversion to local time.
inline constexpr std::size_t kMostIsoLocalTime = 48;
char* WriteIsoLocalTime(char* to, WallTime time);

// The local time of day with milliseconds: "20:31:05.123".
std::string LocalClockTime(WallTime time);

}  // namespace services
