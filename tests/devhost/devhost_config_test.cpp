/*
 * Gives devices settings of unexpected JSON types and checks through the events of a real devhost
 * run that only the device concerned drops out. Two simulated lines run side by side, and the
 * events file is read after devhost has ended, split first by device and then by kind. A second
 * test covers the config whose only device fails, which must end the run with an error.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "devhost_harness.h"

namespace {

// Keeps the order of the events. An event without a device member reads as null, which converts to
// 0, so it is found under device 0 and not under a real one.
std::vector<Json::Value> OfDevice(const std::vector<Json::Value>& events, unsigned device) {
  std::vector<Json::Value> matching;
  for (const Json::Value& event : events) {
    if (event["device"].asUInt() == device) {
      matching.push_back(event);
    }
  }
  return matching;
}

// Settings a central system might push where the device expects text.
TEST(DevhostConfig, BadSettingsSkipOnlyTheirDevice) {
  RunningSim good_line({"--registers", WriteTempFile("good.json", R"({"162": 7})")});
  RunningSim bad_line({"--registers", WriteTempFile("bad.json", R"({"162": 7})")});
  // b_mode is raw JSON pasted into the config, so the quotes in the first row make it a string and
  // the second is a number. Numbers, true and null must be accepted; an array or an object must
  // not.
  const struct {
    const char* b_mode;
    bool configured;
  } cases[] = {
      {R"("3")", true}, {"3", true},          {"true", true},         {"null", true},
      {"2.5", true},    {R"([1, 2])", false}, {R"({"x": 1})", false},
  };
  for (const auto& c : cases) {
    const std::string config = WriteTempFile(
        "config.json", std::string(R"({"devices": [)") + R"({"port": ")" + bad_line.port() +
                           R"(", "device-id": 1, "settings": {"appSetting": {"b_mode": )" +
                           c.b_mode + R"(}}}, {"port": ")" + good_line.port() +
                           R"(", "device-id": 2}]})");
    const std::string events = TempPath("config-events.jsonl");
    const RunResult run = RunToEnd(DevhostCommand(
        {"--config", config, "--rounds", "2", "--interval", "0", "--events", events}));
    // The exit status stays 0 even when device 1 fails, because device 2 still works.
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << c.b_mode << run.err;

    const std::vector<Json::Value> all = ReadEvents(events);
    EXPECT_EQ(EventsOf(OfDevice(all, 2), "publish").size(), 2U) << c.b_mode;
    const std::vector<Json::Value> bad_errors = EventsOf(OfDevice(all, 1), "error");
    if (c.configured) {
      EXPECT_EQ(EventsOf(OfDevice(all, 1), "publish").size(), 2U) << c.b_mode;
      EXPECT_TRUE(bad_errors.empty()) << c.b_mode;
    } else {
      EXPECT_TRUE(EventsOf(OfDevice(all, 1), "publish").empty()) << c.b_mode;
      // Two rounds but one error: the failed device is reported once, not again in each round.
      ASSERT_EQ(bad_errors.size(), 1U) << c.b_mode;
      EXPECT_EQ(bad_errors[0]["kind"].asString(), "plugin");
      EXPECT_NE(bad_errors[0]["message"].asString().find("InitSetting failed"), std::string::npos);
    }
  }
}

TEST(DevhostConfig, NoDeviceLeftIsAnError) {
  RunningSim sim({"--registers", WriteTempFile("only.json", "{}")});
  const std::string config =
      WriteTempFile("only-config.json", R"({"devices": [{"port": ")" + sim.port() +
                                            R"(", "settings": {"appSetting": {"b_mode": {}}}}]})");
  const RunResult run = RunToEnd(DevhostCommand({"--config", config, "--rounds", "1"}));
  // Status 1, not the 2 of refused input: the config itself can be read, and the failure comes
  // from setting up the device.
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.err;
  EXPECT_NE(run.err.find("no device could be configured"), std::string::npos) << run.err;
}

}  // namespace
