#pragma once

#include <cstdint>
#include <string>

namespace history {

// A point in time as --since and --until take it, in Unix seconds:
//   2026-12-18, 2026-12-18 14:30, 2026-12-18T14:30:05  local time
//   14:30, 14:30:05                                     today, local time
//   -2h, -90min, -30s, -1d, -1w                         before now
//   now, today, yesterday, @1797580800                   (@: Unix seconds)
// Throws InputError naming the text.
std::int64_t ParseTime(const std::string& text, std::int64_t now);

// "2026-12-18 14:30:05", local time.
std::string LocalTimeText(std::int64_t unix_time);

// Seconds the local time is ahead of UTC at that moment.
std::int64_t UtcOffset(std::int64_t unix_time);

}  // namespace history
