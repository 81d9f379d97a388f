#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "devhost_harness.h"
#include "sim_harness.h"
#include "temp_dir.h"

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
  setenv("DEVHOST_SIMULATOR", SimulatorCommand().c_str(), 1);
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

// The simulator serves the slave and line asked for, with the further flags given.
// (Parity is left out: a pseudo-terminal refuses it.)
TEST(DevhostSimulate, HonoursSlaveLineAndSimulatorFlags) {
  setenv("DEVHOST_SIMULATOR", SimulatorCommand().c_str(), 1);
  const std::string events = TempPath("simulate-flags.jsonl");
  const std::string registers = WriteTempFile("simulate-flags.json", R"({"248": 243})");
  const RunResult run =
      RunToEnd(DevhostCommand({"--simulate", "--slave", "9", "--baud", "19200", "--stop-bits", "2",
                               "--rounds", "2", "--interval", "0", "--events", events, "--sim-args",
                               "--registers " + registers + " --line-rate"}));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
  const std::vector<Json::Value> values = EventsOf(ReadEvents(events), "values");
  ASSERT_FALSE(values.empty());
  // Register 248 is the generator's L1-N voltage.
  EXPECT_FLOAT_EQ(values.back()["values"]["Gen_V_L1_N"].asFloat(), 243.0F)
      << values.back().toStyledString();
  EXPECT_TRUE(EventsOf(ReadEvents(events), "error").empty()) << "a slave 9 that answers";
}

// A pseudo-terminal takes no parity: said in plain words, once, at start.
TEST(DevhostSimulate, ParityOnAPseudoTerminalIsBadInput) {
  setenv("DEVHOST_SIMULATOR", SimulatorCommand().c_str(), 1);
  const RunResult run = RunToEnd(
      DevhostCommand({"--simulate", "--parity", "even", "--rounds", "1", "--events", "-"}));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2) << run.err;
  EXPECT_NE(run.err.find("a pseudo-terminal has no parity: use --parity none with the simulator"),
            std::string::npos)
      << run.err;
}

// A 1200-baud line rehearsed with the default time-out: the simulator sends
// each reply byte by byte from the turnaround on, as a wire delivers it.
TEST(DevhostSimulate, TwelveHundredBaudLineRateWithDefaultTimeout) {
  setenv("DEVHOST_SIMULATOR", SimulatorCommand().c_str(), 1);
  const std::string events = TempPath("simulate-1200.jsonl");
  const RunResult run =
      RunToEnd(DevhostCommand({"--simulate", "--baud", "1200", "--rounds", "1", "--events", events,
                               "--event-kinds", "publish,error", "--sim-args", "--line-rate"}),
               std::chrono::seconds(30));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
  const std::vector<Json::Value> all = ReadEvents(events);
  EXPECT_EQ(EventsOf(all, "publish").size(), 1U);
  EXPECT_TRUE(EventsOf(all, "error").empty()) << all.size() << " events";
}

}  // namespace
