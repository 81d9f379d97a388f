/*
 * Drives DeviceState by hand through rounds, abandoned cycles, port losses and timer calls, and
 * checks the StateEvent that comes back or that none does. Time comes from a hand-moved clock: its
 * steady reading decides ageing and deadlines, while its wall reading fills the time fields of the
 * events. A call that changes nothing to report returns an empty optional, so the tests check a
 * change and often the silence after it too. Each test has its own clock and state, and the order
 * of its calls is the scenario.
 */
#include "hosting/device_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using hosting::DeviceState;
using services::State;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A fake clock: both clocks start apart and move together unless told.
class Clock {
 public:
  DeviceState::Now Now() const { return {steady_, wall_}; }
  void Pass(milliseconds step) {
    steady_ += step;
    wall_ += step;
  }
  // A wall clock set back (a fall-back, an NTP step); the monotonic one goes on.
  void SetWallBack(seconds by) { wall_ -= by; }
  DeviceState::SteadyTime steady() const { return steady_; }

 private:
  // The two clocks start at very different counts, 1000 s against more than a billion, so a value
  // taken from the wrong one is far off instead of equal by chance.
  DeviceState::SteadyTime steady_ = DeviceState::SteadyTime() + seconds(1000);
  services::WallTime wall_ = services::WallTime() + seconds(1797622265);
};

TEST(DeviceState, StartsWithNoDataAndTurnsCurrentOnTheFirstRound) {
  Clock clock;
  DeviceState state(7);
  const services::StateEvent first = state.Report(clock.Now());
  EXPECT_EQ(first.device, 7U);
  EXPECT_EQ(first.state, State::kNoData);
  EXPECT_FALSE(first.last_round);
  EXPECT_FALSE(state.NextDeadline()) << "nothing ages before a record";
  EXPECT_FALSE(state.OnTimer(clock.Now()));

  clock.Pass(milliseconds(300));
  const auto current = state.OnRound(clock.Now());
  ASSERT_TRUE(current);
  EXPECT_EQ(current->state, State::kCurrent);
  EXPECT_EQ(current->last_round, clock.Now().wall);
  EXPECT_EQ(current->time, clock.Now().wall);
  clock.Pass(milliseconds(1000));
  EXPECT_FALSE(state.OnRound(clock.Now())) << "a further round changes nothing";
}

TEST(DeviceState, TurnsStaleAfterSixtySecondsOnTheMonotonicClock) {
  Clock clock;
  DeviceState state(1);
  state.OnRound(clock.Now());
  const DeviceState::SteadyTime round = clock.steady();
  ASSERT_TRUE(state.NextDeadline());
  // The deadline must lie past 60 s, not on it: a record of exactly 60 s is still fresh, so a
  // timer that fired at round + 60 s would report nothing and the deadline would still be due.
  EXPECT_GT(*state.NextDeadline(), round + seconds(60));
  EXPECT_LT(*state.NextDeadline(), round + seconds(60) + milliseconds(1));

  clock.Pass(seconds(60));
  EXPECT_FALSE(state.OnTimer(clock.Now())) << "exactly 60 s is still fresh";
  clock.Pass(milliseconds(1));
  const auto stale = state.OnTimer(clock.Now());
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->state, State::kStale);
  // With the record stale nothing is left to age. A deadline that stayed set would already be in
  // the past and keep waking the loop that sleeps until it.
  EXPECT_FALSE(state.NextDeadline());
  EXPECT_FALSE(state.OnTimer(clock.Now()));

  clock.Pass(seconds(5));
  const auto again = state.OnRound(clock.Now());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->state, State::kCurrent);
}

TEST(DeviceState, WallClockSetBackDoesNotKeepARecordFresh) {
  Clock clock;
  DeviceState state(1);
  state.OnRound(clock.Now());
  clock.Pass(seconds(61));
  // By the wall clock the record is now 61 - 3600 = -3539 s old and would pass for fresh; by the
  // steady clock it is 61 s old, which is over the limit.
  clock.SetWallBack(seconds(3600));
  const auto stale = state.OnTimer(clock.Now());
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->state, State::kStale);
}

TEST(DeviceState, NoReplyCountsAbandonedCyclesSinceTheFirstAndTheNextTry) {
  Clock clock;
  DeviceState state(2);
  state.OnRound(clock.Now());
  clock.Pass(seconds(3));
  // Read once before the loop: the clock moves on by 1 s and 2 s between the three cycles, yet
  // each event must still name this first moment.
  const services::WallTime first_give_up = clock.Now().wall;
  const struct {
    milliseconds back_off;  // from now to the next try
    unsigned abandoned;
  } cycles[] = {{milliseconds(1000), 1}, {milliseconds(2000), 2}, {milliseconds(4000), 3}};
  for (const auto& cycle : cycles) {
    // The next try goes in as a steady time point and comes out as seconds from now, so a back-off
    // of 2000 ms is reported as 2.0.
    const auto change = state.OnCycleAbandoned(clock.Now(), clock.steady() + cycle.back_off);
    ASSERT_TRUE(change) << "each abandoned cycle is reported";
    EXPECT_EQ(change->state, State::kNoReply);
    EXPECT_EQ(change->since, first_give_up);
    EXPECT_EQ(change->cycles_abandoned, cycle.abandoned);
    ASSERT_TRUE(change->next_try_s);
    EXPECT_DOUBLE_EQ(*change->next_try_s, std::chrono::duration<double>(cycle.back_off).count());
    EXPECT_TRUE(change->last_round) << "the last record read is still named";
    clock.Pass(cycle.back_off);
  }
  EXPECT_FALSE(state.OnTimer(clock.Now())) << "no reply does not turn into stale";
  const auto back = state.OnCycleAbandoned(clock.Now(), std::nullopt);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->next_try_s) << "no next try when the host does not know it";
  EXPECT_EQ(back->cycles_abandoned, 4U);

  const auto answered = state.OnRound(clock.Now());
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->state, State::kCurrent);
  EXPECT_FALSE(answered->since);
  EXPECT_EQ(answered->cycles_abandoned, 0U);

  // A later silence counts from one and from its own start.
  clock.Pass(seconds(10));
  // A try due right now gives 0.0, a value that is present; the empty optional is kept for a next
  // try nobody knows.
  const auto later = state.OnCycleAbandoned(clock.Now(), clock.steady());
  ASSERT_TRUE(later);
  EXPECT_EQ(later->cycles_abandoned, 1U);
  EXPECT_EQ(later->since, clock.Now().wall);
  EXPECT_DOUBLE_EQ(*later->next_try_s, 0.0);
}

TEST(DeviceState, PortLostAndBack) {
  struct Case {
    std::string name;
    bool had_round;
    seconds lost_for;
    State after;
  };
  // The record goes on ageing while the port is away. It is 1 s old at the loss, so it is 1 + 5 =
  // 6 s old in the second case and 1 + 90 = 91 s in the third, beyond the 60 s limit.
  const Case cases[] = {
      {"before any record", false, seconds(5), State::kNoData},
      {"briefly, record still fresh", true, seconds(5), State::kCurrent},
      {"for longer than the freshness", true, seconds(90), State::kStale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clock clock;
    DeviceState state(3);
    if (c.had_round) {
      state.OnRound(clock.Now());
    }
    clock.Pass(seconds(1));
    const services::WallTime lost_at = clock.Now().wall;
    const auto lost = state.OnPortLost(clock.Now());
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->state, State::kPortLost);
    EXPECT_EQ(lost->since, lost_at);
    EXPECT_FALSE(state.OnPortLost(clock.Now())) << "lost once";
    EXPECT_FALSE(state.OnCycleAbandoned(clock.Now(), std::nullopt))
        << "a cycle without a port is no silence of the slave";
    EXPECT_FALSE(state.OnTimer(clock.Now()));

    clock.Pass(c.lost_for);
    const auto back = state.OnPortBack(clock.Now());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->state, c.after);
    EXPECT_EQ(back->port_back, clock.Now().wall);
    EXPECT_FALSE(back->since);
    EXPECT_FALSE(state.OnPortBack(clock.Now())) << "back once";

    // In the second case the state is already current here, so this round may bring no event. The
    // state is therefore read directly, and the event is checked just when there is one.
    const auto round = state.OnRound(clock.Now());
    EXPECT_EQ(state.state(), State::kCurrent);
    if (round) {
      EXPECT_FALSE(round->port_back) << "a round read after the port came back is plain current";
    }
  }
}

}  // namespace
