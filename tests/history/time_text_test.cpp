#include "history/time_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "history/reader.h"

namespace {

// Local time is Central European (UTC+1 in December) for every case, so a
// case shows that times are read as local, not UTC.
class TimeTextTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_ = tz != nullptr ? tz : "";
    had_ = tz != nullptr;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // 2026-12-18 14:30:05 local, 13:30:05 UTC.
  static constexpr std::int64_t kNow = 1797600605;

 private:
  std::string saved_;
  bool had_ = false;
};

TEST_F(TimeTextTest, ReadsEveryFormOfTime) {
  const struct {
    const char* text;
    std::int64_t expected;
  } cases[] = {
      {"2026-12-18", 1797548400},  // local midnight
      {"2026-12-18 14:30", 1797600600},
      {"2026-12-18T14:30:05", kNow},
      {"2026-07-01 12:00", 1782900000},  // summer time, UTC+2
      {"14:30:05", kNow},                // today
      {"00:00", 1797548400},
      {"-2h", kNow - 7200},
      {"-90min", kNow - 5400},
      {"-30s", kNow - 30},
      {"-1d", kNow - 86400},
      {"-1w", kNow - 7 * 86400},
      {"+5m", kNow + 300},
      {"now", kNow},
      {"today", 1797548400},
      {"yesterday", 1797548400 - 86400},
      {"@1700000000", 1700000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(history::ParseTime(c.text, kNow, kNow), c.expected) << c.text;
  }
}

// A time of day is on the date given; only the forms with a date name one.
TEST_F(TimeTextTest, TimeOfDayTakesTheDateItIsGiven) {
  const std::int64_t day_before = kNow - 86400;
  EXPECT_EQ(history::ParseTime("15:30", kNow, day_before), 1797604200 - 86400);
  EXPECT_EQ(history::ParseTime("2026-12-18 15:30", kNow, day_before), 1797604200);
  EXPECT_EQ(history::ParseTime("-2h", kNow, day_before), kNow - 7200);
  for (const char* dated : {"2026-12-18", "2026-12-18 14:30", "2026-12-18T14:30:05"}) {
    EXPECT_TRUE(history::NamesADate(dated)) << dated;
  }
  for (const char* undated : {"14:30", "-2h", "today", "yesterday", "now", "@1797600605"}) {
    EXPECT_FALSE(history::NamesADate(undated)) << undated;
  }
}

TEST_F(TimeTextTest, RefusesWhatIsNoTime) {
  for (const char* text : {"", "2026-13-01", "2026-02-30", "2026-12-18 24:00", "12:61", "-2", "-2y",
                           "2h", "18.12.2026", "2026-12-18 14", "tomorrow", "@x"}) {
    EXPECT_THROW(history::ParseTime(text, kNow, kNow), history::InputError) << text;
  }
}

TEST_F(TimeTextTest, WritesLocalTime) {
  EXPECT_EQ(history::LocalTimeText(kNow), "2026-12-18 14:30:05");
  EXPECT_EQ(history::LocalTimeText(std::chrono::milliseconds(kNow * 1000 + 7)),
            "2026-12-18 14:30:05.007");
  EXPECT_EQ(history::LocalTimeText(std::chrono::milliseconds(kNow * 1000 + 999)),
            "2026-12-18 14:30:05.999");
  EXPECT_EQ(history::LocalTimeText(std::chrono::milliseconds(-1)), "1970-01-01 00:59:59.999");
  EXPECT_EQ(history::UtcOffset(kNow), 3600);
  EXPECT_EQ(history::UtcOffset(1782900000), 7200);
}

// LocalTimes keeps a minute; each time must still read as its own, in
// order, stepping back, across changes of the offset at whole hours and in
// the middle of a minute of an offset in seconds.
TEST_F(TimeTextTest, LocalTimesWritesWhatLocalTimeTextWrites) {
  const struct {
    const char* zone;
    std::int64_t change;
  } cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1774746000},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1792890000},
      {"ODD-0:19:32SUM,M3.5.0/2:17:30,M10.5.0/3", 1774749478},
      {"ODD-0:19:32SUM,M3.5.0/2:17:30,M10.5.0/3", 1792892428},
      {"UTC0", 0},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    history::LocalTimes times;
    std::int64_t ms = (c.change - 100) * 1000 - 1;
    for (int i = 0; i < 600; ++i) {
      ms += i % 25 == 24 ? -10'000 : 730;
      const std::chrono::milliseconds at(ms);
      char text[history::LocalTimes::kMostText];
      ASSERT_EQ(std::string(text, times.Write(text, at)), history::LocalTimeText(at))
          << c.zone << " " << ms;
      const std::int64_t second = history::UnixSeconds(at);
      ASSERT_EQ(times.UtcOffset(second), history::UtcOffset(second)) << c.zone << " " << ms;
    }
  }
}

}  // namespace
