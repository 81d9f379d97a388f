// Four devices on one line against one multi-slave simulator: slave 3 absent,
// slave 4 lossy. Every record is its own slave's, the absent one is reported.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "default_scenario.h"
#include "devhost_harness.h"

namespace {

using std::chrono::seconds;

constexpr int kAbsent = 3;
constexpr int kLossy = 4;
constexpr int kAnswering[] = {1, 2, kLossy};
constexpr double kIntervalSeconds = 0.5;
constexpr auto kRunFor = seconds(12);

// A base image of the slave's own under the built-in day, so values move and
// no two slaves serve the same block.
RegisterValues SlaveBase(int slave) {
  RegisterValues image = PatternImage();
  for (auto& [reg, value] : image) {
    value = static_cast<std::uint16_t>(value ^ (slave * 0x1111));
  }
  return image;
}

std::string SimConfig() {
  const std::string day = WriteTempFile("day.json", sim::kDefaultScenarioJson);
  std::string entries;
  for (const int slave : kAnswering) {
    entries += std::string(entries.empty() ? "" : ",") + R"({"slave": )" + std::to_string(slave) +
               R"(, "scenario": ")" + day + R"(", "registers": ")" +
               WriteTempFile("base.json", ImageJson(SlaveBase(slave))) + "\"" +
               (slave == kLossy ? R"(, "drop-rate": 0.25)" : "") + "}";
  }
  return WriteTempFile("bus.json", R"({"slaves": [)" + entries + "]}");
}

std::string DevhostConfig(const std::string& port) {
  std::string devices;
  for (int slave = 1; slave <= 4; ++slave) {
    devices += std::string(devices.empty() ? "" : ",") + R"({"port": ")" + port +
               R"(", "slave": )" + std::to_string(slave) + R"(, "device-id": )" +
               std::to_string(slave) + "}";
  }
  return WriteTempFile("devices.json", R"({"devices": [)" + devices + "]}");
}

std::vector<Json::Value> OfDevice(const std::vector<Json::Value>& events, int device) {
  std::vector<Json::Value> of_device;
  for (const Json::Value& event : events) {
    if (event["device"].asInt() == device) {
      of_device.push_back(event);
    }
  }
  return of_device;
}

TEST(DevhostBusTest, EveryRecordIsItsOwnSlavesAndTheAbsentOneIsReported) {
  const std::string served = TempPath("served.jsonl");
  const std::string events = TempPath("events.jsonl");
  RunningSim sim(
      {"--config", SimConfig(), "--serve-log", served, "--seed", "5", "--time-scale", "4"});
  ChildProcess devhost(DevhostCommand({"--config", DevhostConfig(sim.port()), "--interval",
                                       std::to_string(kIntervalSeconds), "--timeout", "200",
                                       "--events", events, "--event-kinds", "publish,error"}));
  std::this_thread::sleep_for(kRunFor);
  const int status = devhost.Finish(SIGTERM, seconds(10));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << devhost.Stderr();
  sim.Stop(SIGTERM);
  const std::vector<Json::Value> seen = ReadEvents(events);

  for (const int slave : kAnswering) {
    const ServedBlocks own = ServeLogBlocks(served, slave);
    const std::vector<Json::Value> publishes = EventsOf(OfDevice(seen, slave), "publish");
    // Loose on purpose: the absent slave's cycles still hold the line today.
    EXPECT_GE(publishes.size(), 3U) << "device " << slave << " completes rounds";
    for (const Json::Value& publish : publishes) {
      const std::vector<unsigned char> record = RecordOf(publish);
      EXPECT_TRUE(MadeOfServedBlocks(record, own))
          << "device " << slave << ", round " << publish["round"].asUInt64();
      for (const int other : kAnswering) {
        if (other != slave) {
          EXPECT_FALSE(MadeOfServedBlocks(record, ServeLogBlocks(served, other)))
              << "device " << slave << " published slave " << other << "'s record";
        }
      }
    }
  }

  const std::vector<Json::Value> absent = OfDevice(seen, kAbsent);
  EXPECT_TRUE(EventsOf(absent, "publish").empty());
  const std::vector<Json::Value> errors = EventsOf(absent, "error");
  ASSERT_FALSE(errors.empty()) << "the absent slave is reported";
  for (const Json::Value& error : errors) {
    EXPECT_EQ(error["kind"].asString(), "timeout") << error.toStyledString();
    EXPECT_NE(error["message"].asString().find("of slave 3"), std::string::npos)
        << error["message"].asString();
  }
  EXPECT_TRUE(ServeLogBlocks(served, kAbsent).empty()) << "nobody answered for slave 3";
  EXPECT_FALSE(EventsOf(OfDevice(seen, kLossy), "error").empty()) << "slave 4 lost requests";
}

}  // namespace
