#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace history {

// A point in time as --since and --until take it, in Unix seconds:
//   2026-12-18, 2026-12-18 14:30, 2026-12-18T14:30:05  local time
//   14:30, 14:30:05                                     on the local date of `day`
//   -2h, -90min, -30s, -1d, -1w                         before now
//   now, today, yesterday, @1797580800                   (@: Unix seconds)
// Throws InputError naming the text.
std::int64_t ParseTime(const std::string& text, std::int64_t now, std::int64_t day);

// Whether the text names a date of its own (2026-12-18, 2026-12-18 14:30).
bool NamesADate(const std::string& text);

// "2026-12-18 14:30:05", local time.
std::string LocalTimeText(std::int64_t unix_time);
// "2026-12-18 14:30:05.250", local time.
std::string LocalTimeText(std::chrono::milliseconds unix_time);

// The whole seconds of the time (rounded down).
std::int64_t UnixSeconds(std::chrono::milliseconds unix_time);

// Seconds the local time is ahead of UTC at that moment.
std::int64_t UtcOffset(std::int64_t unix_time);

// LocalTimeText and UtcOffset of many times, near one another, converted to
// local time once a minute: the minute of the last time is kept, and is
// taken only when its first and last second have the same offset (a change
// of the offset inside it, or a leap second, makes each second a minute of
// its own).
class LocalTimes {
 public:
  // Room LocalTimeText takes, and more.
  static constexpr std::size_t kMostText = 48;

  // LocalTimeText of the time at to, which has kMostText bytes of room;
  // returns its end.
  char* Write(char* to, std::chrono::milliseconds unix_time);
  std::int64_t UtcOffset(std::int64_t unix_time);

 private:
  // Makes the kept minute the one of that second.
  void Keep(std::int64_t unix_time);

  std::int64_t first_ = 1;  // the seconds the kept minute holds, first_ to last_
  std::int64_t last_ = 0;
  int first_second_ = 0;  // the local second of first_
  std::int64_t offset_ = 0;
  char minute_[kMostText] = {};  // "2026-12-18 14:30:"
  std::size_t minute_length_ = 0;
};

}  // namespace history
