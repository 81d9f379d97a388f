/*
 * Converts between time texts and Unix seconds, using the process's local time zone. ParseTime
 * tries each accepted form in turn and throws InputError when none fits. In the other direction,
 * LocalTimes keeps the text and UTC offset of one minute, so a run of nearby times costs one time
 * zone lookup and then a few digits each.
 */
#include "time_text.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <regex>

#include "reader.h"

namespace history {
namespace {

std::tm LocalTm(std::int64_t unix_time) {
  const auto seconds = static_cast<std::time_t>(unix_time);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

std::int64_t LocalMidnight(std::int64_t unix_time) {
  std::tm local = LocalTm(unix_time);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  // Daylight saving may differ between midnight and the given time, so mktime works it out afresh.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

// The local time of the fields; mktime takes day, month and hour beyond range,
// so a date is held against what mktime made of it.
std::int64_t LocalTime(const std::string& text, int year, int month, int day, int hour, int minute,
                       int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const std::time_t made = std::mktime(&local);
  // mktime turns 2026-02-30 into March 2, so the day no longer matches and the text is refused. A
  // minute of 75 would just carry into the hour and leave the date alone, hence the separate
  // limits.
  if (made == static_cast<std::time_t>(-1) || local.tm_mday != day || local.tm_mon != month - 1 ||
      hour > 23 || minute > 59 || second > 59) {
    throw InputError("'" + text + "' is no time of day or date");
  }
  return static_cast<std::int64_t>(made);
}

std::int64_t UnitSeconds(const std::string& unit) {
  if (unit == "s" || unit == "sec") return 1;
  if (unit == "m" || unit == "min") return 60;
  if (unit == "h") return 3600;
  if (unit == "d") return 86400;
  return 7 * 86400;  // "w"; the pattern allows no other
}

// Compiled once, on the first call. It checks the shape only: 2026-02-30 matches here, and
// LocalTime refuses it later.
const std::regex& DatePattern() {
  static const std::regex kDate(R"((\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?)?)");
  return kDate;
}

// "2026-12-18 14:30:", the text up to the seconds.
std::size_t WriteMinute(char* to, std::size_t room, const std::tm& local) {
  const int written = std::snprintf(to, room, "%04d-%02d-%02d %02d:%02d:", local.tm_year + 1900,
                                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  // snprintf returns the length it wanted, which can exceed the room, so the result is capped at
  // what was really stored.
  return std::min(written > 0 ? static_cast<std::size_t>(written) : 0, room - 1);
}

char* TwoDigits(char* to, int value) {
  to[0] = static_cast<char>('0' + value / 10);
  to[1] = static_cast<char>('0' + value % 10);
  return to + 2;
}

// Needs 0 to 999, and fills four characters without a terminator: 7 gives ".007".
char* WriteMillis(char* to, int millis) {
  to[0] = '.';
  to[1] = static_cast<char>('0' + millis / 100);
  return TwoDigits(to + 2, millis % 100);
}

}  // namespace

bool NamesADate(const std::string& text) { return std::regex_match(text, DatePattern()); }

// A clock time alone, such as 14:30, is taken on the local date of `day`; the relative forms count
// from `now`.
std::int64_t ParseTime(const std::string& text, std::int64_t now, std::int64_t day) {
  static const std::regex& kDate = DatePattern();
  static const std::regex kClock(R"((\d{2}):(\d{2})(?::(\d{2}))?)");
  static const std::regex kRelative(R"(([-+])(\d{1,9})(s|sec|m|min|h|d|w))");
  static const std::regex kUnix(R"(@(-?\d{1,12}))");
  std::smatch match;
  // Groups left out count as 0, so a bare date means its midnight.
  const auto number = [&match](std::size_t i) {
    return match[i].matched ? std::stoi(match[i].str()) : 0;
  };
  if (text == "now") {
    return now;
  }
  if (text == "today" || text == "yesterday") {
    // One second before today's midnight is always in yesterday, even when a clock change makes a
    // day 23 or 25 hours long.
    return LocalMidnight(text == "today" ? now : LocalMidnight(now) - 1);
  }
  if (std::regex_match(text, match, kUnix)) {
    return std::stoll(match[1].str());
  }
  if (std::regex_match(text, match, kRelative)) {
    // Nine digits at most keep the product far inside 64 bits, even in weeks. Days are a fixed
    // 86400 seconds, so "-1d" over a clock change lands on another time of day.
    const std::int64_t offset = std::stoll(match[2].str()) * UnitSeconds(match[3].str());
    return match[1].str() == "-" ? now - offset : now + offset;
  }
  if (std::regex_match(text, match, kDate)) {
    return LocalTime(text, number(1), number(2), number(3), number(4), number(5), number(6));
  }
  if (std::regex_match(text, match, kClock)) {
    const std::tm date = LocalTm(day);
    return LocalTime(text, date.tm_year + 1900, date.tm_mon + 1, date.tm_mday, number(1), number(2),
                     number(3));
  }
  throw InputError("'" + text +
                   "' is no time: give 2026-12-18, 2026-12-18 14:30[:05], 14:30, -2h, -30min,"
                   " now, today, yesterday or @UNIX-SECONDS");
}

std::string LocalTimeText(std::int64_t unix_time) {
  const std::tm local = LocalTm(unix_time);
  char text[LocalTimes::kMostText];
  // Two characters are held back for the seconds that follow.
  const std::size_t minute = WriteMinute(text, sizeof text - 2, local);
  return std::string(text, TwoDigits(text + minute, local.tm_sec));
}

std::string LocalTimeText(std::chrono::milliseconds unix_time) {
  const std::int64_t seconds = UnixSeconds(unix_time);
  char millis[4];
  WriteMillis(millis, static_cast<int>(unix_time.count() - seconds * 1000));
  return LocalTimeText(seconds) + std::string(millis, sizeof millis);
}

// Rounds down, also before 1970: -1500 ms gives -2, which leaves 500 ms. The milliseconds callers
// work out are thus never negative.
std::int64_t UnixSeconds(std::chrono::milliseconds unix_time) {
  return std::chrono::floor<std::chrono::seconds>(unix_time).count();
}

std::int64_t UtcOffset(std::int64_t unix_time) { return LocalTm(unix_time).tm_gmtoff; }

void LocalTimes::Keep(std::int64_t unix_time) {
  const std::tm local = LocalTm(unix_time);
  // Starts with a range of this one second, which holds whatever the time zone does around it.
  first_ = last_ = unix_time;
  first_second_ = local.tm_sec;
  offset_ = local.tm_gmtoff;
  minute_length_ = WriteMinute(minute_, sizeof minute_, local);
  // A leap second, 60, does not fit the 0 to 59 layout below, so it stays a range of its own.
  if (local.tm_sec > 59) {
    return;
  }
  const std::int64_t start = unix_time - local.tm_sec;
  const std::tm first = LocalTm(start);
  const std::tm last = LocalTm(start + 59);
  const auto same_minute = [&local](const std::tm& other) {
    return other.tm_gmtoff == local.tm_gmtoff && other.tm_min == local.tm_min &&
           other.tm_hour == local.tm_hour && other.tm_mday == local.tm_mday &&
           other.tm_mon == local.tm_mon && other.tm_year == local.tm_year;
  };
  // For 14:30:25 the range grows to 14:30:00 through 14:30:59, but only if both ends show the same
  // minute and offset. Where the offset changes within the minute, the single second stays.
  if (first.tm_sec == 0 && last.tm_sec == 59 && same_minute(first) && same_minute(last)) {
    first_ = start;
    last_ = start + 59;
    first_second_ = 0;
  }
}

char* LocalTimes::Write(char* to, std::chrono::milliseconds unix_time) {
  const std::int64_t seconds = UnixSeconds(unix_time);
  if (seconds < first_ || seconds > last_) {
    Keep(seconds);
  }
  to = std::copy_n(minute_, minute_length_, to);
  // Seconds count on from the start of the kept range: 7 seconds after a first_ at second 0 gives
  // "07".
  to = TwoDigits(to, first_second_ + static_cast<int>(seconds - first_));
  return WriteMillis(to, static_cast<int>(unix_time.count() - seconds * 1000));
}

// Shares the kept range with Write, so asking for a time outside it replaces the minute text too.
std::int64_t LocalTimes::UtcOffset(std::int64_t unix_time) {
  if (unix_time < first_ || unix_time > last_) {
    Keep(unix_time);
  }
  return offset_;
}

}  // namespace history
