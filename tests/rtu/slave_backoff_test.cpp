#include "slave_backoff.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using TimePoint = rtu::SlaveBackoff::TimePoint;

const TimePoint kStart = TimePoint{} + std::chrono::hours(1);

TEST(SlaveBackoff, DelayDoublesFromTheThirdGiveUpUpToTheCap) {
  // Delay after each consecutive give-up, 0 meaning the slave is not held back.
  const milliseconds kDelays[] = {milliseconds(0),     milliseconds(0),     milliseconds(1000),
                                  milliseconds(2000),  milliseconds(4000),  milliseconds(8000),
                                  milliseconds(16000), milliseconds(30000), milliseconds(30000)};
  rtu::SlaveBackoff backoff({3, milliseconds(1000), milliseconds(30000)});
  TimePoint now = kStart;
  for (const milliseconds delay : kDelays) {
    backoff.OnGiveUp(7, now);
    if (delay.count() == 0) {
      EXPECT_TRUE(backoff.MayPoll(7, now));
    } else {
      EXPECT_EQ(backoff.NextPoll(7), now + delay);
      EXPECT_FALSE(backoff.MayPoll(7, now + delay - milliseconds(1)));
      EXPECT_TRUE(backoff.MayPoll(7, now + delay));
    }
    now += delay + milliseconds(1500);
  }
}

TEST(SlaveBackoff, StaysAtTheCapHoweverLongTheSlaveIsDead) {
  rtu::SlaveBackoff backoff({1, milliseconds(1000), milliseconds(30000)});
  for (int give_up = 0; give_up < 200; ++give_up) {
    backoff.OnGiveUp(7, kStart);
  }
  EXPECT_EQ(backoff.NextPoll(7), kStart + milliseconds(30000));
}

TEST(SlaveBackoff, AnswerResetsTheCountAndOtherSlavesAreUnaffected) {
  rtu::SlaveBackoff backoff({2, milliseconds(500), milliseconds(30000)});
  backoff.OnGiveUp(7, kStart);
  backoff.OnGiveUp(7, kStart);
  EXPECT_FALSE(backoff.MayPoll(7, kStart));
  EXPECT_TRUE(backoff.MayPoll(8, kStart));

  backoff.OnAnswer(7);
  EXPECT_TRUE(backoff.MayPoll(7, kStart));
  backoff.OnGiveUp(7, kStart);
  EXPECT_TRUE(backoff.MayPoll(7, kStart)) << "one give-up after an answer must not back off";
  backoff.OnGiveUp(7, kStart);
  EXPECT_EQ(backoff.NextPoll(7), kStart + milliseconds(500)) << "growth restarts from the first";
}

}  // namespace
