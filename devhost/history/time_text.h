#pragma once

#include <chrono>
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

}  // namespace history
