/*
 * Drives the back-off of polls to slaves that stop answering, with times the tests make up, so
 * nothing here waits. A give-up puts off a slave's next poll by a growing delay, a failed attempt
 * only lowers its standing, and an answer clears both. State is kept per slave address.
 */
#include "rtu/slave_backoff.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using TimePoint = rtu::SlaveBackoff::TimePoint;

const TimePoint kStart = TimePoint{} + std::chrono::hours(1);

TEST(SlaveBackoff, DelayDoublesFromTheFirstGiveUpUpToTheCap) {
  const milliseconds kDelays[] = {milliseconds(1000), milliseconds(2000),  milliseconds(4000),
                                  milliseconds(8000), milliseconds(16000), milliseconds(30000),
                                  milliseconds(30000)};
  rtu::SlaveBackoff backoff({milliseconds(1000), milliseconds(30000)});
  TimePoint now = kStart;
  for (const milliseconds delay : kDelays) {
    backoff.OnGiveUp(7, now);
    EXPECT_EQ(backoff.NextPoll(7), now + delay);
    EXPECT_FALSE(backoff.MayPoll(7, now + delay - milliseconds(1)));
    EXPECT_TRUE(backoff.MayPoll(7, now + delay));
    // The next give-up comes 1.5 s after the poll fell due, which shows that a delay counts from
    // its own give-up: the second, at 2.5 s, allows a poll at 4.5 s.
    now += delay + milliseconds(1500);
  }
}

TEST(SlaveBackoff, StaysAtTheCapHoweverLongTheSlaveIsDead) {
  rtu::SlaveBackoff backoff({milliseconds(1000), milliseconds(30000)});
  // Doubling 1000 ms this often without stopping at the cap would overflow a 64-bit count.
  for (int give_up = 0; give_up < 200; ++give_up) {
    backoff.OnGiveUp(7, kStart);
  }
  EXPECT_EQ(backoff.NextPoll(7), kStart + milliseconds(30000));
}

TEST(SlaveBackoff, StandingFallsWithAFailedAttemptAndOnlyAnAnswerRestoresIt) {
  rtu::SlaveBackoff backoff({milliseconds(500), milliseconds(30000)});
  EXPECT_TRUE(backoff.InGoodStanding(7));
  backoff.OnFailedAttempt(7);
  EXPECT_FALSE(backoff.InGoodStanding(7));
  EXPECT_FALSE(backoff.Probing(7)) << "a failed attempt alone keeps its retries";
  EXPECT_TRUE(backoff.MayPoll(7, kStart));

  backoff.OnGiveUp(7, kStart);
  EXPECT_TRUE(backoff.Probing(7));
  EXPECT_FALSE(backoff.MayPoll(7, kStart));
  EXPECT_TRUE(backoff.InGoodStanding(8)) << "other slaves are unaffected";
  EXPECT_TRUE(backoff.MayPoll(8, kStart));

  backoff.OnAnswer(7);
  EXPECT_TRUE(backoff.InGoodStanding(7));
  EXPECT_FALSE(backoff.Probing(7));
  EXPECT_TRUE(backoff.MayPoll(7, kStart));
  // Without the reset by the answer, this second give-up would wait 1000 ms.
  backoff.OnGiveUp(7, kStart);
  EXPECT_EQ(backoff.NextPoll(7), kStart + milliseconds(500)) << "growth restarts from the first";
}

}  // namespace
