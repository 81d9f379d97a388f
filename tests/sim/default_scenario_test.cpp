// The built-in generator day.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "alarm/alarm_words.h"
#include "sim/default_scenario.h"
#include "sim/scenario.h"
#include "sim_harness.h"

namespace {

using sim::ImageAt;
using sim::ParseScenario;
using sim::RegisterImage;
using sim::Scenario;

constexpr std::uint16_t kBattery = 12;
constexpr std::uint16_t kEngineState = 162;
constexpr std::uint16_t kControlMode = 167;
constexpr std::uint16_t kRpm = 314;
constexpr std::uint16_t kOverspeed = 5964;  // alarm 3.13, low byte
constexpr std::uint16_t kFuelLevel = 5863;  // alarm 2.1, high byte
constexpr std::uint16_t kRunning = 7;
constexpr std::uint16_t kStopped = 1;
constexpr std::uint16_t kAutomatic = 2;
// A master polling 40 rounds at 0.2 s sees this much of the day.
constexpr double kShortestPoll = 40 * 0.2;

// The low three bits give the state of the low byte's alarm: 2 and 6 count as active, so 0x0102 is
// active and 0x0101 is not. The other bits are ignored.
bool LowActive(std::uint16_t word) { return (word & 7) == 2 || (word & 7) == 6; }
bool HighActive(std::uint16_t word) { return LowActive(static_cast<std::uint16_t>(word >> 8)); }
// Looks at bit 6 of both bytes at once, so a failure flagged in either half is enough.
bool SensorFailed(std::uint16_t word) { return (word & 0x4040) != 0; }
bool Near(std::uint16_t value, int target, int tolerance) {
  return value >= target - tolerance && value <= target + tolerance;
}

class DefaultScenarioTest : public testing::Test {
 protected:
  // Works the state out afresh for t over an empty base image, so calls may go back and forth in
  // time, and values other than 0 come from the scenario.
  RegisterImage At(double t) const { return ImageAt(scenario_, RegisterImage{}, t); }

  // First time from `from` on, in 0.1 s steps, that `holds` is true.
  template <typename Predicate>
  std::optional<double> First(double from, Predicate holds) const {
    // Samples from `from` itself up to, but not including, the period. A state shorter than one
    // step can fall between two samples and be missed.
    for (double t = from; t < scenario_.period; t += 0.1) {
      if (holds(At(t))) {
        return t;
      }
    }
    return std::nullopt;
  }

  Scenario scenario_ = ParseScenario(sim::kDefaultScenarioJson);
};

TEST_F(DefaultScenarioTest, StartsStoppedOnBattery) {
  const RegisterImage start = At(0);
  EXPECT_EQ(start.Get(kEngineState), kStopped);
  EXPECT_EQ(start.Get(kBattery), 275);
  EXPECT_EQ(start.Get(kRpm), 0);
  EXPECT_EQ(start.Get(kControlMode), kAutomatic);
}

TEST_F(DefaultScenarioTest, RaisesAndClearsOverspeedEarly) {
  const auto raised = First(0, [](const RegisterImage& r) { return LowActive(r.Get(kOverspeed)); });
  ASSERT_TRUE(raised);
  // Searches from the moment of raising; a search from 0 could find the state before the alarm.
  const auto cleared =
      First(*raised, [](const RegisterImage& r) { return (r.Get(kOverspeed) & 7) == 0; });
  ASSERT_TRUE(cleared);
  // 40 rounds at 0.2 s are 8 s, so the alarm must be clear before 7.5 s, which leaves half a
  // second to spare.
  EXPECT_LT(*cleared, kShortestPoll - 0.5);
  EXPECT_GT(*raised, 1.0) << "a master that starts late must still see it raised";
}

TEST_F(DefaultScenarioTest, RunsWithGeneratorValuesAndRisingLoad) {
  const auto running = First(0, [](const RegisterImage& r) {
    return r.Get(kEngineState) == kRunning && Near(r.Get(kRpm), 1500, 10) &&
           Near(r.Get(248), 230, 5) && Near(r.Get(249), 230, 5) && Near(r.Get(250), 230, 5) &&
           Near(r.Get(252), 400, 5) && Near(r.Get(253), 400, 5) && Near(r.Get(254), 400, 5);
  });
  ASSERT_TRUE(running);
  // Starts at the running moment, so a load already above 100 there would give the same time twice
  // and fail the strict comparison below.
  const auto loaded = First(*running, [](const RegisterImage& r) {
    return r.Get(257) > 100 && r.Get(258) > 100 && r.Get(259) > 100;
  });
  ASSERT_TRUE(loaded);
  EXPECT_LT(At(*running).Get(257), At(*loaded).Get(257));
}

TEST_F(DefaultScenarioTest, ChangesControlModeAndBack) {
  const auto manual =
      First(0, [](const RegisterImage& r) { return r.Get(kControlMode) != kAutomatic; });
  ASSERT_TRUE(manual);
  EXPECT_TRUE(
      First(*manual, [](const RegisterImage& r) { return r.Get(kControlMode) == kAutomatic; }));
}

TEST_F(DefaultScenarioTest, ShowsASensorFailureAndTheFuelAlarm) {
  const auto sensor = First(0, [](const RegisterImage& r) {
    for (const AlarmBlock& block : kAlarmBlocks) {
      for (std::uint16_t i = 0; i < block.words; ++i) {
        if (SensorFailed(r.Get(static_cast<std::uint16_t>(block.first_register + i)))) {
          return true;
        }
      }
    }
    return false;
  });
  EXPECT_TRUE(sensor);
  const auto fuel = First(0, [](const RegisterImage& r) { return HighActive(r.Get(kFuelLevel)); });
  ASSERT_TRUE(fuel);
  // The predicate also accepts 6; the mask keeps the high byte's three state bits and demands
  // exactly 2, so 0x0600 would fail here.
  EXPECT_EQ(At(*fuel).Get(kFuelLevel) & 0x0700, 0x0200);
}

TEST_F(DefaultScenarioTest, StopsBeforeTheDayRepeats) {
  const RegisterImage end = At(scenario_.period - 0.1);
  EXPECT_EQ(end.Get(kEngineState), kStopped);
  EXPECT_EQ(end.Get(kRpm), 0);
  EXPECT_EQ(end.Get(248), 0);
  EXPECT_EQ(end.Get(257), 0);
  EXPECT_EQ(end.Get(kOverspeed), 0);
  EXPECT_TRUE(scenario_.loop);
}

// The running simulator plays the day on its scaled clock.
TEST(DefaultScenarioServedTest, MasterSeesOverspeedRaisedThenCleared) {
  // At eight times speed the 20 ms pause after a read is at least 0.16 s of the day, and 400 polls
  // cover at least 64 s of it.
  RunningSim sim({"--time-scale", "8"});
  ModbusClient client(sim.port(), std::chrono::seconds(1));
  bool raised = false;
  bool cleared = false;
  for (int poll = 0; poll < 400 && !cleared; ++poll) {
    const ModbusClient::Reading reading = client.Read(kOverspeed, 1);
    ASSERT_EQ(reading.error, 0) << modbus_strerror(reading.error);
    raised = raised || LowActive(reading.values[0]);
    // Zero counts as cleared once an active reading has been seen, so a clear state at the start
    // does not end the loop.
    cleared = raised && (reading.values[0] & 7) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(raised);
  EXPECT_TRUE(cleared);
}

}  // namespace
