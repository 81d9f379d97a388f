#include "wall_time.h"

#include <cstdio>
#include <ctime>

namespace services {
namespace {

struct LocalParts {
  std::tm tm{};
  long millis = 0;
};

LocalParts Local(WallTime time) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
  // Floor division, so a time before 1970 keeps its milliseconds positive.
  long long seconds = since_epoch.count() / 1000;
  long long millis = since_epoch.count() % 1000;
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  LocalParts parts;
  const std::time_t whole = static_cast<std::time_t>(seconds);
  localtime_r(&whole, &parts.tm);
  parts.millis = static_cast<long>(millis);
  return parts;
}

}  // namespace

std::string IsoLocalTime(WallTime time) {
  const LocalParts parts = Local(time);
  const long offset_minutes = parts.tm.tm_gmtoff / 60;
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ld%c%02ld:%02ld",
                parts.tm.tm_year + 1900, parts.tm.tm_mon + 1, parts.tm.tm_mday, parts.tm.tm_hour,
                parts.tm.tm_min, parts.tm.tm_sec, parts.millis, offset_minutes < 0 ? '-' : '+',
                magnitude / 60, magnitude % 60);
  return text;
}

std::string LocalClockTime(WallTime time) {
  const LocalParts parts = Local(time);
  char text[64];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", parts.tm.tm_hour, parts.tm.tm_min,
                parts.tm.tm_sec, parts.millis);
  return text;
}

}  // namespace services
