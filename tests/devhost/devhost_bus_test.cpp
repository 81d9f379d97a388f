// Four devices on one line against one multi-slave simulator: slave 3 absent,
// slave 4 lossy. Every record is its own slave's, the absent one is reported
// and probed at its back-off, the others keep their interval. One run serves
// every case; its events are read as they come and stamped on arrival.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <sstream>

#include "devhost_harness.h"
#include "sim/default_scenario.h"

namespace {

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr int kAbsent = 3;
constexpr int kLossy = 4;
constexpr int kAnswering[] = {1, 2, kLossy};
constexpr int kSteady[] = {1, 2};  // answering always, so nothing but the bus can slow them
constexpr double kIntervalSeconds = 1.0;
constexpr auto kRunFor = seconds(20);
// The absent slave's hold-backs after each give-up: 1 s doubling. Those before
// a fifth probe add up to 31 s, longer than the run.
constexpr double kBackoffSeconds[] = {1, 2, 4, 8};
constexpr std::size_t kMostProbes = std::size(kBackoffSeconds);
constexpr std::size_t kLeastProbes = 3;  // the fourth may fall past the end on a slow machine
// Slack for the test reading an event later than devhost wrote it.
constexpr double kStampSlackSeconds = 0.3;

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
               (slave == kLossy ? R"(, "drop-rate": 0.2)" : "") + "}";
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

struct StampedEvent {
  double at;  // seconds from devhost's start to the test reading the event
  Json::Value event;
};

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// What one run of devhost on the bus showed.
struct BusRun {
  std::string served;  // the simulator's serve log
  std::vector<StampedEvent> seen;
  double run_seconds = 0;  // from devhost's start to SIGTERM
  int status = 0;
  std::string stderr_text;

  std::vector<StampedEvent> Of(int device, const std::string& kind) const {
    std::vector<StampedEvent> matching;
    for (const StampedEvent& stamped : seen) {
      if (stamped.event["device"].asInt() == device && stamped.event["event"].asString() == kind) {
        matching.push_back(stamped);
      }
    }
    return matching;
  }
};

BusRun RunBus() {
  BusRun run;
  run.served = TempPath("served.jsonl");
  RunningSim sim(
      {"--config", SimConfig(), "--serve-log", run.served, "--seed", "5", "--time-scale", "4"});
  const Clock::time_point start = Clock::now();
  ChildProcess devhost(DevhostCommand({"--config", DevhostConfig(sim.port()), "--interval",
                                       std::to_string(kIntervalSeconds), "--timeout", "200",
                                       "--events", "-", "--event-kinds", "publish,error"}));
  const auto since_start = [&] {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  while (Clock::now() < start + kRunFor) {
    if (const std::optional<std::string> line =
            devhost.ReadStdoutLine(std::chrono::milliseconds(100))) {
      run.seen.push_back({since_start(), ParseEvent(*line)});
    }
  }
  run.run_seconds = since_start();
  kill(devhost.pid(), SIGTERM);
  std::string rest;
  run.status = devhost.WaitForEnd(seconds(10), rest);
  run.stderr_text = devhost.Stderr();
  std::istringstream tail(rest);
  for (std::string line; std::getline(tail, line);) {
    run.seen.push_back({run.run_seconds, ParseEvent(line)});
  }
  sim.Stop(SIGTERM);
  return run;
}

void ExpectEveryRecordIsItsOwnSlaves(const BusRun& run) {
  for (const int slave : kAnswering) {
    const ServedBlocks own = ServeLogBlocks(run.served, slave);
    const std::vector<StampedEvent> publishes = run.Of(slave, "publish");
    EXPECT_FALSE(publishes.empty()) << "device " << slave << " completes rounds";
    for (const StampedEvent& publish : publishes) {
      const std::vector<unsigned char> record = RecordOf(publish.event);
      EXPECT_TRUE(MadeOfServedBlocks(record, own))
          << "device " << slave << ", round " << publish.event["round"].asUInt64();
      for (const int other : kAnswering) {
        if (other != slave) {
          EXPECT_FALSE(MadeOfServedBlocks(record, ServeLogBlocks(run.served, other)))
              << "device " << slave << " published slave " << other << "'s record";
        }
      }
    }
  }
  EXPECT_TRUE(run.Of(kAbsent, "publish").empty());
  EXPECT_TRUE(ServeLogBlocks(run.served, kAbsent).empty()) << "nobody answered for slave 3";
  EXPECT_FALSE(run.Of(kLossy, "error").empty()) << "slave 4 lost requests";
}

// From its first record on, a device in good standing completes a round every
// interval although its neighbours time out; devhost's start-up is left out.
void ExpectAnsweringDevicesKeepTheirInterval(const BusRun& run) {
  for (const int slave : kSteady) {
    const std::vector<StampedEvent> publishes = run.Of(slave, "publish");
    ASSERT_FALSE(publishes.empty()) << "device " << slave;
    const double span = run.run_seconds - publishes.front().at;
    EXPECT_GE(static_cast<double>(publishes.size() - 1), 0.9 * span / kIntervalSeconds - 1)
        << "device " << slave << ": " << publishes.size() << " rounds from " << publishes.front().at
        << " s to " << run.run_seconds << " s";
  }
}

// The first cycle makes all its attempts; after its give-up the slave gets one
// request of the first block per hold-back, and the hold-backs double.
void ExpectTheAbsentSlaveProbedOnceAtEachBackoff(const BusRun& run) {
  std::vector<std::string> attempts;
  std::size_t held_back = 0;  // time-outs the host counted instead of reporting one by one
  std::vector<double> give_ups;
  for (const StampedEvent& error : run.Of(kAbsent, "error")) {
    const std::string message = error.event["message"].asString();
    EXPECT_EQ(error.event["kind"].asString(), "timeout") << message;
    if (StartsWith(message, "timeout ")) {
      attempts.push_back(message);
    } else if (StartsWith(message, "gave up ")) {
      give_ups.push_back(error.at);
    } else if (message.find(" more errors of this kind of slave 3 ") != std::string::npos) {
      held_back += std::stoul(message);
    } else {
      ADD_FAILURE() << message;
    }
  }
  const std::string first_block = "timeout reading 6 registers from 12 of slave 3, attempt ";
  const std::size_t requests = attempts.size() + held_back;
  ASSERT_GE(requests, 3 + kLeastProbes) << testing::PrintToString(attempts);
  ASSERT_LE(requests, 3 + kMostProbes) << testing::PrintToString(attempts);
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    const std::string attempt = std::to_string(i < 3 ? i + 1 : 1);
    EXPECT_EQ(attempts[i], first_block + attempt) << "request " << i + 1;
  }
  ASSERT_EQ(give_ups.size(), requests - 2) << "each probe gives up at once";
  for (std::size_t i = 1; i < give_ups.size(); ++i) {
    EXPECT_GE(give_ups[i] - give_ups[i - 1], kBackoffSeconds[i - 1] - kStampSlackSeconds)
        << "probe " << i << " at " << give_ups[i] << " s, the give-up before at " << give_ups[i - 1]
        << " s";
  }
}

TEST(DevhostBusTest, FourDevicesWithAnAbsentAndALossySlave) {
  const BusRun run = RunBus();
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.stderr_text;
  ExpectEveryRecordIsItsOwnSlaves(run);
  ExpectAnsweringDevicesKeepTheirInterval(run);
  ExpectTheAbsentSlaveProbedOnceAtEachBackoff(run);
}

}  // namespace
