#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "devhost_harness.h"

namespace {

// The state changes of one alarm point, in order.
std::vector<std::string> AlarmStates(const std::vector<Json::Value>& events,
                                     const std::string& id) {
  std::vector<std::string> states;
  for (const Json::Value& alarm : EventsOf(events, "alarm")) {
    if (alarm["id"].asString() == id) {
      states.push_back(alarm["state"].asString());
    }
  }
  return states;
}

// The demo's path: devhost starts the simulator's built-in day itself.
TEST(DevhostSimulate, BuiltInDayRaisesAndClearsOverspeed) {
  // A cross-built simulator starts behind the target's emulator too.
  if (!std::string(IGNTC_TARGET_LAUNCHER).empty()) {
    const std::string simulator = std::string(IGNTC_TARGET_LAUNCHER) + " " + IGNTC_SIM_PATH;
    setenv("DEVHOST_SIMULATOR", simulator.c_str(), 1);
  }
  const std::string events = TempPath("simulate-events.jsonl");
  const RunResult run = RunToEnd(
      DevhostCommand({"--simulate", "--rounds", "50", "--interval", "0.2", "--events", events}));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;

  const std::vector<Json::Value> all = ReadEvents(events);
  EXPECT_EQ(EventsOf(all, "publish").size(), 50U);
  EXPECT_EQ(AlarmStates(all, "igntc_alarm3_13_low_1"),
            (std::vector<std::string>{"raised", "cleared"}));
  EXPECT_EQ(AlarmStates(all, "igntc_0"), std::vector<std::string>{"raised"});
  for (const Json::Value& alarm : EventsOf(all, "alarm")) {
    if (alarm["id"].asString() == "igntc_alarm3_13_low_1") {
      EXPECT_EQ(alarm["description"].asString(), "超速");
    }
  }
}

}  // namespace
