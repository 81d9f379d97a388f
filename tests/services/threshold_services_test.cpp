/*
 * Drives threshold checks on bool and analog points and compares what a call leaves behind: the
 * returned flag, the alarm event at the sink and the rule value appended to a vector. The fixture
 * owns the sink, the services built on it and that vector, and ExpectChange compares all three
 * results at once. BeginRound opens a round and is also where the sink is asked what it takes, so
 * a new choice of events counts only after the next call to it.
 */
#include "services/threshold_services.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "recording_sink.h"

using services::AlarmEvent;
using services::AnalogCheckEvent;
using services::BoolCheckEvent;
using services::ThresholdServices;

namespace {

// NaN compares false with any limit, yet the cases below expect it to raise an alarm on a point
// that has one.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// kNone means that the call left the state as it was, whether clear or in alarm.
enum class Expect { kNone, kRaised, kCleared };

// Battery has both limits, speed only an upper one and fuel only a lower one, so a missing limit
// is covered on either side. Only battery has a description and only fuel a deadband, which the
// description and report tests rely on.
services::AnalogPoints Points() {
  Json::Value config;
  config["battery"]["low"] = 22.0;
  config["battery"]["high"] = 30.0;
  config["battery"]["description"] = "battery voltage";
  config["speed"]["high"] = 1600;
  config["fuel"]["low"] = 10;
  config["fuel"]["deadband"] = 0.5;
  return services::ReadAnalogPoints(config);
}

// GoogleTest builds a new fixture for each test, so a test starts in round 1 with no alarm and no
// rule values.
class ThresholdServicesTest : public ::testing::Test {
 protected:
  ThresholdServicesTest() { services_.BeginRound(1); }

  bool Bool(const std::string& id, bool condition) {
    return services_.CheckThresholdBool(id, "C-" + id, "alarm", "text of " + id, condition, 21,
                                        rule_values_);
  }
  // The empty description leaves the alarm text to the configured point or, failing that, to the
  // id.
  bool Analog(const std::string& id, float value) {
    return services_.CheckThreshold(id, "", value, 1, rule_values_);
  }

  // Checks what the last call did: its result, the alarm event and the rule value it added.
  void ExpectChange(Expect expect, bool returned, std::size_t alarms_before,
                    const std::string& context) {
    // The earlier count comes from the caller as a literal or a variable. Reading the sink in the
    // same argument list as the checked call would leave it open which of the two runs first.
    const std::size_t added = sink_.Of<AlarmEvent>().size() - alarms_before;
    EXPECT_EQ(returned, expect != Expect::kNone) << context;
    ASSERT_EQ(added, expect == Expect::kNone ? 0U : 1U) << context;
    // Holds only while alarms and rule values grow in step: a test that uses this helper must not
    // clear the vector or send alarms to this sink with another vector.
    ASSERT_EQ(rule_values_.size(), sink_.Of<AlarmEvent>().size()) << context;
    // Without a change both lists may still be empty, and back() on an empty vector is undefined.
    if (expect == Expect::kNone) return;
    const bool raised = expect == Expect::kRaised;
    EXPECT_EQ(sink_.Of<AlarmEvent>().back().change.state, raised) << context;
    EXPECT_EQ(rule_values_.back().state, raised) << context;
    EXPECT_EQ(rule_values_.back().level, raised ? 1 : 0) << context;
  }

  // Declared before the services that are built on it: members are constructed in this order and
  // destroyed in reverse, so the sink outlives them.
  RecordingSink sink_;
  ThresholdServices services_{7, Points(), sink_};
  std::vector<rule_value> rule_values_;
};

// Checks go to a sink that takes them; alarms and rule values come either way.
TEST_F(ThresholdServicesTest, ChecksAreMadeOnlyForASinkThatTakesThem) {
  // The constructor has already begun round 1 with the sink's initial choice, so the round is
  // begun again for this one to count.
  sink_.takes = {"alarm"};
  services_.BeginRound(1);  // where the sink is asked
  ExpectChange(Expect::kRaised, Bool("run", true), 0, "raise");
  ExpectChange(Expect::kNone, Bool("run", true), 1, "steady");
  ExpectChange(Expect::kRaised, Analog("battery", 40.0F), 1, "analog raise");
  EXPECT_EQ(sink_.Order(), (std::vector<std::string>{"alarm", "alarm"}));
}

// Only a change of state counts, and a point starts out clear: a first false gives nothing, a
// first true raises, and a repeated value gives nothing.
TEST_F(ThresholdServicesTest, BoolPointRaisesWhenTrueAndClearsWhenFalse) {
  const struct {
    std::vector<bool> conditions;
    std::vector<Expect> changes;
  } cases[] = {
      {{false, false}, {Expect::kNone, Expect::kNone}},
      {{true}, {Expect::kRaised}},
      {{true, true, false}, {Expect::kRaised, Expect::kNone, Expect::kCleared}},
      {{false, true, false, false, true},
       {Expect::kNone, Expect::kRaised, Expect::kCleared, Expect::kNone, Expect::kRaised}},
  };
  int point = 0;
  for (const auto& c : cases) {
    const std::string id = "point" + std::to_string(++point);  // a fresh point per sequence
    for (std::size_t step = 0; step < c.conditions.size(); ++step) {
      // The sink gathers alarms over all sequences, so the count is taken anew before each step.
      const std::size_t before = sink_.Of<AlarmEvent>().size();
      const bool changed = Bool(id, c.conditions[step]);
      ExpectChange(c.changes[step], changed, before, id + " step " + std::to_string(step));
    }
  }
}

// Without check events the states must come out as with them.
TEST_F(ThresholdServicesTest, PointsChangeAlikeWithoutCheckEvents) {
  sink_.takes = {"alarm"};
  services_.BeginRound(1);
  ExpectChange(Expect::kNone, Bool("run", false), 0, "quiet");
  ExpectChange(Expect::kRaised, Analog("battery", 40.0F), 0, "analog raise");
  ExpectChange(Expect::kNone, Bool("run", false), 1, "quiet beside an alarm");
  // Both kinds of check share one state per id: the analog value 40 raised "battery", and a false
  // condition under the same id clears it.
  ExpectChange(Expect::kCleared, Bool("battery", false), 1, "shared id cleared by a bool");
  ExpectChange(Expect::kNone, Bool("battery", false), 2, "quiet again");
  ExpectChange(Expect::kRaised, Bool("run", true), 2, "raise");
  ExpectChange(Expect::kCleared, Bool("run", false), 3, "clear");
  ExpectChange(Expect::kNone, Bool("run", false), 4, "quiet at the end");
  EXPECT_TRUE(services_.ActiveAlarms().empty());
  EXPECT_TRUE(sink_.Of<BoolCheckEvent>().empty());
}

// Clear checks of points not in alarm are answered by the runtime while no
// check is reported (ClearChecks): over rounds of many points rising and
// falling, some rounds reporting checks, the alarms must come as from
// services that look every check up.
TEST(ThresholdServicesClearChecks, AlarmsComeAsWhenEveryCheckIsLookedUp) {
  // "battery" is also checked as an analog value at the end of each round, so its state passes
  // between both kinds of check. The loops below add 3 times 12 ids, which makes 39.
  std::vector<std::string> ids = {"run", "stop", "battery"};  // shorter than eight bytes
  for (int block = 1; block <= 3; ++block) {
    for (int word = 0; word < 12; ++word) {
      ids.push_back("igntc_alarm" + std::to_string(block) + "_" + std::to_string(word) + "_low_1");
    }
  }
  RecordingSink every_check;
  RecordingSink quiet;
  ThresholdServices looked_up(7, Points(), every_check);
  ThresholdServices answered(7, Points(), quiet);
  std::vector<rule_value> looked_up_changes;
  std::vector<rule_value> answered_changes;
  // The fixed seed makes each run repeat the same sequence. Unsigned arithmetic wraps without
  // undefined behaviour, and the upper bits are used because the low bits of such a generator
  // repeat after short periods.
  unsigned seed = 2026;
  const auto next = [&seed] {
    seed = seed * 1103515245U + 12345U;
    return seed >> 16U;
  };
  for (std::uint64_t round = 1; round <= 400; ++round) {
    // Chosen before BeginRound, which reads it. About one round in five reports checks, so the
    // answering is switched on and off while points are in alarm.
    quiet.takes =
        next() % 5 == 0 ? std::set<std::string>{"alarm", "check"} : std::set<std::string>{"alarm"};
    looked_up.BeginRound(round);
    answered.BeginRound(round);
    for (const std::string& id : ids) {
      // Drawn once per point, so both services see the same condition.
      const bool condition = next() % 6 == 0;
      const bool changed =
          looked_up.CheckThresholdBool(id, "", "", id, condition, 1, looked_up_changes);
      // As the runtime does: a clear check not forwarded changes nothing.
      const bool answered_changed =
          (condition || answered.clear_checks().Forwarded(id)) &&
          answered.CheckThresholdBool(id, "", "", id, condition, 1, answered_changes);
      EXPECT_EQ(answered_changed, changed) << id << " in round " << round;
    }
    // 40 is above battery's upper limit of 30 and 25 lies between 22 and 30. The bool check
    // earlier in the round may already have changed the point, so this call can raise it, clear it
    // or leave it.
    const float battery = next() % 4 == 0 ? 40.0F : 25.0F;
    looked_up.CheckThreshold("battery", "", battery, 1, looked_up_changes);
    answered.CheckThreshold("battery", "", battery, 1, answered_changes);
    ASSERT_EQ(answered.ActiveAlarms(), looked_up.ActiveAlarms()) << "round " << round;
  }
  // The loop below indexes both lists by the length of one, so unequal lengths must end the test
  // here.
  ASSERT_EQ(answered_changes.size(), looked_up_changes.size());
  // Guards against a run with so few changes that the comparison would show little.
  EXPECT_GT(looked_up_changes.size(), 100U);
  for (std::size_t i = 0; i < looked_up_changes.size(); ++i) {
    EXPECT_EQ(answered_changes[i].id, looked_up_changes[i].id) << i;
    EXPECT_EQ(answered_changes[i].state, looked_up_changes[i].state) << i;
  }
}

// The raise falls in round 1 and the clear in round 2: each event carries the round of its own
// change, and the condition as 1 or 0.
TEST_F(ThresholdServicesTest, AlarmCarriesThePointAndTheRound) {
  Bool("run", true);
  services_.BeginRound(2);
  Bool("run", false);
  const std::vector<AlarmEvent> alarms = sink_.Of<AlarmEvent>();
  ASSERT_EQ(alarms.size(), 2U);
  for (const AlarmEvent& alarm : alarms) {
    EXPECT_EQ(alarm.device, 7U);
    EXPECT_EQ(alarm.change.id, "run");
    EXPECT_EQ(alarm.change.code, "C-run");
    EXPECT_EQ(alarm.change.category, "alarm");
    EXPECT_EQ(alarm.change.description, "text of run");
    EXPECT_EQ(alarm.change.seq, 21);
  }
  EXPECT_EQ(alarms[0].round, 1U);
  EXPECT_EQ(alarms[0].change.value, 1.0F);
  EXPECT_EQ(alarms[1].round, 2U);
  EXPECT_EQ(alarms[1].change.value, 0.0F);
}

// Four checks give five entries, since only the second one changes a state. The check of a point
// without limits is reported too, but raises nothing.
TEST_F(ThresholdServicesTest, EveryCheckIsReportedBeforeItsAlarm) {
  Bool("run", false);
  Bool("run", true);
  Analog("battery", 25.0F);
  services_.CheckThreshold("unconfigured", "tank", 3.5F, 9, rule_values_);
  EXPECT_EQ(sink_.Order(), (std::vector<std::string>{"check", "check", "alarm", "check", "check"}));
  const std::vector<BoolCheckEvent> bool_checks = sink_.Of<BoolCheckEvent>();
  const std::vector<AnalogCheckEvent> analog_checks = sink_.Of<AnalogCheckEvent>();
  ASSERT_EQ(bool_checks.size(), 2U);
  EXPECT_FALSE(bool_checks[0].value);
  EXPECT_TRUE(bool_checks[1].value);
  EXPECT_EQ(bool_checks[1].code, "C-run");
  EXPECT_EQ(bool_checks[1].seq, 21);
  ASSERT_EQ(analog_checks.size(), 2U);
  EXPECT_EQ(analog_checks[1].id, "unconfigured");
  EXPECT_EQ(analog_checks[1].description, "tank");
  EXPECT_EQ(analog_checks[1].value, 3.5F);
  EXPECT_EQ(analog_checks[1].seq, 9);
  EXPECT_EQ(analog_checks[1].round, 1U);
}

// The limits themselves are still within range: 30.0 does not raise battery and 22.0 clears it. A
// jump from 10 to 40 crosses from one side to the other without a second alarm, because the state
// only says in or out.
TEST_F(ThresholdServicesTest, AnalogPointAlarmsOutsideItsLimits) {
  const struct {
    std::string id;
    std::vector<float> values;
    std::vector<Expect> changes;
  } cases[] = {
      {"battery",
       {25.0F, 21.9F, 21.0F, 22.0F},
       {Expect::kNone, Expect::kRaised, Expect::kNone, Expect::kCleared}},
      {"battery", {30.0F, 30.1F, 23.0F}, {Expect::kNone, Expect::kRaised, Expect::kCleared}},
      {"battery", {10.0F, 40.0F, 25.0F}, {Expect::kRaised, Expect::kNone, Expect::kCleared}},
      {"battery", {kNaN, 25.0F}, {Expect::kRaised, Expect::kCleared}},
      {"speed", {-1e6F, 1600.0F, 1601.0F}, {Expect::kNone, Expect::kNone, Expect::kRaised}},
      {"speed", {kNaN}, {Expect::kRaised}},
      {"fuel", {1e6F, 9.0F}, {Expect::kNone, Expect::kRaised}},
      {"fuel", {kNaN}, {Expect::kRaised}},
      {"unconfigured", {-1e30F, 1e30F, kNaN}, {Expect::kNone, Expect::kNone, Expect::kNone}},
  };
  for (const auto& c : cases) {
    // New services start with clear points. Otherwise speed, left in alarm by 1601, could not be
    // raised again by the NaN of the next case. The sink and the vector stay shared, so their
    // sizes still match.
    ThresholdServices fresh(7, Points(), sink_);
    for (std::size_t step = 0; step < c.values.size(); ++step) {
      const std::size_t before = sink_.Of<AlarmEvent>().size();
      const bool changed = fresh.CheckThreshold(c.id, "", c.values[step], 1, rule_values_);
      ExpectChange(c.changes[step], changed, before,
                   c.id + " value " + std::to_string(c.values[step]));
    }
  }
}

// A text given with the check wins over the configured description, and the id stands in when both
// are missing. The clearing call passes no text and gets "battery voltage", so the text of the
// raise is not carried over.
TEST_F(ThresholdServicesTest, AnalogAlarmTakesTheBestDescription) {
  services_.CheckThreshold("battery", "from the check", 5.0F, 3, rule_values_);
  Analog("speed", 2000.0F);
  Analog("fuel", 1.0F);
  services_.CheckThreshold("battery", "", 25.0F, 3, rule_values_);
  ASSERT_EQ(rule_values_.size(), 4U);
  EXPECT_EQ(rule_values_[0].description, "from the check");
  EXPECT_EQ(rule_values_[0].value, 5.0F);
  EXPECT_EQ(rule_values_[0].seq, 3);
  EXPECT_EQ(rule_values_[1].description, "speed");
  EXPECT_EQ(rule_values_[2].description, "fuel");
  EXPECT_EQ(rule_values_[3].description, "battery voltage");
  EXPECT_EQ(rule_values_[3].value, 25.0F);
}

// The answer rests on the vector passed in, so the raise of round 1 has to be cleared out first.
// In round 2 a steady alarm and a value within limits add nothing, which gives false.
TEST_F(ThresholdServicesTest, BatchCheckSaysWhetherTheRoundChangedAnything) {
  Bool("run", true);
  EXPECT_TRUE(ThresholdServices::DoBatchCheckThreshold(rule_values_));
  rule_values_.clear();  // as at the end of a round
  services_.BeginRound(2);
  Bool("run", true);
  Analog("battery", 25.0F);
  EXPECT_FALSE(ThresholdServices::DoBatchCheckThreshold(rule_values_));
  services_.BeginRound(3);
  Bool("run", false);
  EXPECT_TRUE(ThresholdServices::DoBatchCheckThreshold(rule_values_));
}

// The order follows the latest raise: "a" came first, but after clearing and rising again it is
// listed behind "b".
TEST_F(ThresholdServicesTest, ActiveAlarmsListsRaisedPointsOldestFirst) {
  Bool("a", true);
  Bool("b", true);
  Analog("battery", 40.0F);
  Bool("a", false);
  EXPECT_EQ(services_.ActiveAlarms(), (std::vector<std::string>{"text of b", "battery voltage"}));
  Bool("a", true);
  Analog("battery", 25.0F);
  EXPECT_EQ(services_.ActiveAlarms(), (std::vector<std::string>{"text of b", "text of a"}));
}

TEST_F(ThresholdServicesTest, AoReportUsesThePointsDeadband) {
  // fuel has a deadband of 0.5, battery none.
  EXPECT_TRUE(services_.CheckAOReport("fuel", 20.0F));
  // 20.4 is only 0.4 from the reported 20.0 and is held back. 20.6 is then measured against 20.0
  // too, not against 20.4: 0.6 exceeds the deadband, whereas 0.2 would not.
  EXPECT_FALSE(services_.CheckAOReport("fuel", 20.4F));
  EXPECT_TRUE(services_.CheckAOReport("fuel", 20.6F));
  EXPECT_TRUE(services_.CheckAOReport("battery", 25.0F));
  EXPECT_TRUE(services_.CheckAOReport("battery", 25.1F));
  // Without a deadband a change of 0.1 is reported, but the same value again is not.
  EXPECT_FALSE(services_.CheckAOReport("battery", 25.1F));
}

}  // namespace
