/*
 * Writes wall-clock times as local text with milliseconds. The ISO form keeps the last formatted
 * second for each thread and patches in the milliseconds, so repeated calls within a second skip
 * the calendar conversion. A new second or a changed zone formats the text again; the short clock
 * form is formatted on every call.
 */
#include "wall_time.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>

namespace services {
namespace {

struct SecondsAndMillis {
  long long seconds = 0;
  long millis = 0;
};

SecondsAndMillis Split(WallTime time) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
  // Floor division, so a time before 1970 keeps its milliseconds positive.
  SecondsAndMillis split{since_epoch.count() / 1000, static_cast<long>(since_epoch.count() % 1000)};
  // One millisecond before 1970 splits into 0 and -1, which becomes second -1 and 999
  // milliseconds.
  if (split.millis < 0) {
    split.millis += 1000;
    --split.seconds;
  }
  return split;
}

std::tm Local(long long seconds) {
  std::tm tm{};
  const auto whole = static_cast<std::time_t>(seconds);
  localtime_r(&whole, &tm);
  return tm;
}

// The local zone as tzset() last set it; a new zone gives the second anew.
struct Zone {
  long offset = 0;
  int summer = 0;  // the zone has summer time
  const char* names[2] = {nullptr, nullptr};

  static Zone Now() { return {timezone, ::daylight, {tzname[0], tzname[1]}}; }
  // Names are compared as pointers; the text behind them is not read.
  bool operator==(const Zone& other) const {
    return offset == other.offset && summer == other.summer && names[0] == other.names[0] &&
           names[1] == other.names[1];
  }
};

// "2026-12-18T20:31:05.000+01:00" of one second, its milliseconds left to fill.
struct IsoSecond {
  // The milliseconds and the offset: "000+01:00".
  static constexpr std::size_t kTail = 9;

  // No split time reaches this value, so a thread's first call formats the text.
  long long seconds = LLONG_MIN;
  Zone zone;
  char text[kMostIsoLocalTime] = {};
  std::size_t length = 0;

  void Set(long long at, const Zone& now) {
    const std::tm tm = Local(at);
    const long offset_minutes = tm.tm_gmtoff / 60;
    // The sign is printed apart from the digits, because -30 minutes divided by 60 gives a plain
    // 0. An offset of -210 minutes becomes "-03:30".
    const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    const int written =
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000%c%02ld:%02ld",
                      tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                      tm.tm_sec, offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    length = std::min(written > 0 ? static_cast<std::size_t>(written) : 0, sizeof text - 1);
    seconds = at;
    zone = now;
  }
};

}  // namespace

// The buffer needs room for kMostIsoLocalTime characters. No terminating null is written; the
// returned end marks the length.
char* WriteIsoLocalTime(char* to, WallTime time) {
  thread_local IsoSecond last;
  const SecondsAndMillis split = Split(time);
  const Zone zone = Zone::Now();
  if (split.seconds != last.seconds || !(zone == last.zone)) {
    last.Set(split.seconds, zone);
  }
  char* const end = std::copy_n(last.text, last.length, to);
  // Counting back from the end works for years of any width. In a 29-character text this is index
  // 20, just after the dot, and 47 milliseconds are written as 0, 4, 7.
  char* const millis = end - IsoSecond::kTail;
  millis[0] = static_cast<char>('0' + split.millis / 100);
  millis[1] = static_cast<char>('0' + split.millis / 10 % 10);
  millis[2] = static_cast<char>('0' + split.millis % 10);
  return end;
}

std::string IsoLocalTime(WallTime time) {
  char text[kMostIsoLocalTime];
  return std::string(text, WriteIsoLocalTime(text, time));
}

std::string LocalClockTime(WallTime time) {
  const SecondsAndMillis split = Split(time);
  const std::tm tm = Local(split.seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", tm.tm_hour, tm.tm_min, tm.tm_sec,
                split.millis);
  return text;
}

}  // namespace services
