/*
 * Feeds hand-made events with fixed times into a status model and compares the snapshots it makes,
 * directly or through their JSON. The fixture's helpers build state changes, whole rounds and
 * alarms for device 1, and since each event carries its own time, hours can pass without waiting.
 * The order of folding matters, because the device's state decides whether readings and trend
 * points are kept. The tests after the fixture build their own model, one with a small history
 * bound and one with given names.
 */
#include "web/status_model.h"

#include <gtest/gtest.h>

#include <chrono>

#include "web/api_json.h"
#include "web_profile.h"

namespace {

using services::State;
using std::chrono::seconds;

const services::WallTime kStart = services::WallTime(seconds(1'800'000'000));

class StatusModelTest : public ::testing::Test {
 protected:
  profile::DeviceProfile profile_ = WebProfile();
  // The callback hands out the address of profile_, which is therefore declared first. The last
  // argument bounds the number of history records counted as waiting.
  web::StatusModel model_{[this](unsigned /*device*/) { return &profile_; }, "1.2.3", 100};

  void Fold(const std::vector<services::Event>& events) {
    for (const services::Event& event : events) {
      model_.Fold(event);
    }
  }
  void State(State state, services::WallTime at) {
    services::StateEvent event;
    event.device = 1;
    event.state = state;
    event.time = at;
    // Only a device without a reply gets a start time and abandoned cycles; the 2 shows up again
    // in the JSON.
    if (state == State::kNoReply) {
      event.since = at;
      event.cycles_abandoned = 2;
    }
    model_.Fold(event);
  }
  // The same helper raises and clears a point, depending on raised; a clearing event must use the
  // id it was raised with.
  void Alarm(const char* id, const char* code, bool raised, std::uint64_t round,
             services::WallTime at) {
    rule_value change;
    change.id = id;
    change.code = code;
    change.description = std::string("text of ") + id;
    change.state = raised;
    model_.Fold(services::AlarmEvent{1, round, change, at});
  }
};

TEST_F(StatusModelTest, ReadingsCarryTheProfilesUnitsLabelsAndStateNames) {
  State(State::kCurrent, kStart);
  Fold(WebRound(1, 1, kStart, 1500.0F, 7, 275, 9));
  Alarm("gen_0", "05009", true, 1, kStart);
  Alarm("gen_alarm", "05024", true, 1, kStart + seconds(1));
  // This point has no code and is expected to come out as a host limit, unlike gen_alarm.
  Alarm("gen_limit", "", true, 1, kStart + seconds(1));
  const auto snapshot = model_.Make();
  ASSERT_EQ(snapshot->devices.size(), 1U);
  const web::DeviceStatus& device = snapshot->devices.front();
  EXPECT_EQ(device.name, "device 1");
  ASSERT_EQ(device.values.size(), 1U);
  EXPECT_EQ(device.values[0].label, "Engine speed");
  EXPECT_EQ(device.values[0].unit, "rpm");
  EXPECT_EQ(*device.values[0].value, 1500.0F);
  ASSERT_EQ(device.summary.size(), 2U);
  EXPECT_EQ(device.summary[0].state, "running");
  // The raw 275 is scaled to 27.5, so the comparison allows for rounding.
  EXPECT_NEAR(device.summary[1].value, 27.5, 1e-9);
  EXPECT_EQ(device.summary[1].unit, "V");
  ASSERT_EQ(device.raised.size(), 3U);  // by id: gen_0, gen_alarm, gen_limit
  EXPECT_TRUE(device.raised[0].status);
  EXPECT_EQ(device.raised[1].label, "Overspeed");
  EXPECT_FALSE(device.raised[1].host_limit);
  EXPECT_TRUE(device.raised[2].host_limit);
  // The time is that of the event which raised the point, one second after the round.
  EXPECT_EQ(device.raised[1].since, kStart + seconds(1));

  const std::string json = web::DevicesJson(*snapshot);
  EXPECT_NE(json.find(R"("RPM":{"value":1500.0,"unit":"rpm","label":"Engine speed"})"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("engine":{"field":"engine_state","value":7,"state":"running"})"),
            std::string::npos);
  // One round was folded and no history event after it, so one record waits.
  EXPECT_NE(json.find(R"("history":{"enabled":true,"waiting":1})"), std::string::npos) << json;
}

TEST_F(StatusModelTest, NoReadingsWithoutCurrentDataButTheCountersStay) {
  State(State::kCurrent, kStart);
  Fold(WebRound(1, 1, kStart, 1500.0F, 7, 275, 9));
  Alarm("gen_alarm", "05024", true, 1, kStart);
  State(State::kNoReply, kStart + seconds(5));
  const std::string json = *web::DeviceJson(*model_.Make(), 1);
  EXPECT_NE(json.find(R"("state":"no reply")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("cycles_abandoned":2)"), std::string::npos);
  // The bare numbers are searched for as well, so an old reading would be found under any other
  // key too. The raised alarm must also be gone from the output.
  for (const char* reading : {"\"values\"", "\"summary\"", "\"points\"", "1500", "27.5"}) {
    EXPECT_EQ(json.find(reading), std::string::npos) << reading << " in " << json;
  }
  EXPECT_NE(json.find(R"("since_start":{"sent":9,)"), std::string::npos) << json;
  // A device the model has heard nothing of gives no JSON at all.
  EXPECT_FALSE(web::DeviceJson(*model_.Make(), 2).has_value());
}

TEST_F(StatusModelTest, ClearedPointsGoAndAnAbandonedCycleAddsNoCycleTime) {
  State(State::kCurrent, kStart);
  Fold(WebRound(1, 1, kStart, 1500.0F, 7, 275, 9));
  Alarm("gen_alarm", "05024", true, 1, kStart);
  Fold(WebRound(1, 2, kStart + seconds(2), 1490.0F, 7, 274, 18));
  Alarm("gen_alarm", "05024", false, 2, kStart + seconds(2));
  // An abandoned cycle repeats the last round's number.
  model_.Fold(services::ValuesEvent{1, 2, {{"RPM", 1490.0F}}, {}, {}, kStart + seconds(3)});
  const auto snapshot = model_.Make();
  const web::DeviceStatus& device = snapshot->devices.front();
  EXPECT_TRUE(device.raised.empty());
  // Two rounds make one interval, from 0 s to 2 s.
  EXPECT_EQ(device.cycles.count, 1U);
  EXPECT_DOUBLE_EQ(device.cycles.sum_s, 2.0);
  // The interval is exactly 2 s, so this also shows that the bucket's upper bound is included.
  EXPECT_EQ(device.cycles.counts[5], 1U);  // le 2
}

TEST_F(StatusModelTest, LastMinuteCountsOnlyTheWindowWhileSinceStartKeepsAll) {
  State(State::kCurrent, kStart);
  // The counter stands at 9 for every second passed: 540 at 60 s and 1080 at 120 s. The last
  // minute is the difference, 540. Starting from the sample at 70 s instead would give 450.
  for (int i = 0; i <= 120; i += 10) {
    Fold(WebRound(1, static_cast<std::uint64_t>(i / 10 + 1), kStart + seconds(i), 1500.0F, 7, 275,
                  static_cast<std::uint64_t>(i) * 9));
  }
  const auto snapshot = model_.Make();
  const web::DeviceStatus& device = snapshot->devices.front();
  EXPECT_EQ(device.frames.requests_sent, 1080U);
  EXPECT_EQ(device.frames_last_minute.requests_sent, 540U);  // from the sample 60 s back
}

TEST_F(StatusModelTest, TrendKeepsAPointEveryStepForAnHourOnlyWhileCurrent) {
  State(State::kCurrent, kStart);
  // Rounds come every second from 0 to 3999 s, and the RPM equals the second, so a kept number
  // tells when it was taken.
  for (int i = 0; i < 4000; ++i) {
    Fold(WebRound(1, static_cast<std::uint64_t>(i + 1), kStart + seconds(i), static_cast<float>(i),
                  7, 275, 9));
  }
  const auto snapshot = model_.Make();
  const web::Trend& trend = *snapshot->devices.front().trend;
  ASSERT_EQ(trend.series, (std::vector<std::string>{"RPM", "battery_voltage"}));
  // One point every 10 s makes the latest 3990 s; an hour back from there is 390 s, and 390 to
  // 3990 in steps of 10 gives 361 points.
  ASSERT_EQ(trend.times_ms.size(), 361U);  // 3600 s at 10 s, both ends
  EXPECT_EQ(trend.times_ms.back() - trend.times_ms.front(), 3'600'000);
  // The numbers lie point by point in the order of the series, so the last two are the RPM and the
  // battery voltage of the latest point.
  EXPECT_EQ(trend.numbers[trend.numbers.size() - 2], 3990.0F);
  EXPECT_NEAR(trend.numbers.back(), 27.5F, 1e-5);

  // The round after this change is folded while the device is stale, so the trend must still end
  // at the same time as before.
  State(State::kStale, kStart + seconds(4100));
  Fold(WebRound(1, 4001, kStart + seconds(4200), 1.0F, 7, 275, 9));
  EXPECT_EQ(model_.Make()->devices.front().trend->times_ms.back(), trend.times_ms.back());
}

TEST_F(StatusModelTest, APublishedSnapshotNeverChangesAfterwards) {
  State(State::kCurrent, kStart);
  Fold(WebRound(1, 1, kStart, 1500.0F, 7, 275, 9));
  const auto before = model_.Make();
  // The text is taken before the further events, so that rendering the same snapshot again can be
  // compared with it.
  const std::string text = web::DevicesJson(*before);
  Fold(WebRound(1, 2, kStart + seconds(20), 1000.0F, 1, 250, 18));
  Alarm("gen_alarm", "05024", true, 2, kStart + seconds(20));
  EXPECT_EQ(web::DevicesJson(*before), text);
  // The new snapshot has to differ, or the check above would pass for a model that ignores the
  // events.
  EXPECT_NE(web::DevicesJson(*model_.Make()), text);
}

// A device is shown by the name given it, the others as "device N".
// What waits is the queue's length as its latest history event tells it,
// plus the records published since, up to its bound: the records it dropped
// while the file refused them never count (published less stored did).
TEST(StatusModelHistory, WaitingIsTheQueuesLengthNotPublishedLessStored) {
  const profile::DeviceProfile profile = WebProfile();
  // A bound of 3 is small enough for the refused rounds below to overflow the queue.
  web::StatusModel model([&profile](unsigned) { return &profile; }, "1.2.3", 3);
  const auto publish = [&model](std::uint64_t round) {
    model.Fold(services::PublishEvent{1, round, 5077, {}, kStart});
  };
  // The argument left is the queue's length after the round was stored; it replaces whatever the
  // model had counted until then.
  const auto stored = [&model](std::uint64_t round, std::uint64_t left) {
    const auto row = static_cast<std::int64_t>(round);
    model.Fold(services::HistoryEvent{1, round, row, row, left, kStart});
  };
  const auto waiting = [&model] { return model.Make()->history_waiting; };
  publish(1);
  stored(1, 0);
  EXPECT_EQ(waiting(), 0U);
  for (std::uint64_t round = 2; round <= 6; ++round) {  // the file refuses them
    publish(round);
    // Rounds 2 to 6 give 1, 2, 3, 3, 3: the count stops at the bound although more is published.
    EXPECT_EQ(waiting(), std::min<std::uint64_t>(round - 1, 3)) << round;
  }
  // Rounds 4 to 6 were still queued, and storing 4 leaves 5 and 6. Six published less two stored
  // would have said 4.
  stored(4, 2);  // rounds 2 and 3 were dropped
  EXPECT_EQ(waiting(), 2U);
  EXPECT_NE(web::DevicesJson(*model.Make()).find(R"("history":{"enabled":true,"waiting":2})"),
            std::string::npos);
  // The new record counts on top of the 2 just reported, which makes 3.
  publish(7);
  EXPECT_EQ(waiting(), 3U);
  stored(5, 2);
  stored(6, 1);
  stored(7, 0);
  EXPECT_EQ(waiting(), 0U);
}

TEST(StatusModelNames, GivenNamesElseDeviceN) {
  const profile::DeviceProfile profile = WebProfile();
  web::StatusModel model([&profile](unsigned) { return &profile; }, "1.2.3", 0,
                         {{3, "north genset"}});
  // A state event with nothing but the device number is enough for the device to appear in the
  // snapshot.
  for (const unsigned device : {3U, 4U}) {
    services::StateEvent state;
    state.device = device;
    model.Fold(state);
  }
  const auto snapshot = model.Make();
  ASSERT_EQ(snapshot->devices.size(), 2U);
  EXPECT_EQ(snapshot->devices[0].name, "north genset");
  EXPECT_EQ(snapshot->devices[1].name, "device 4");
}

}  // namespace
