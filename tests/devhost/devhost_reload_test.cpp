// SIGHUP reads the config again: devices added start, removed ones stop,
// changed ones restart, a config that does not parse or check is refused;
// every other device goes on with its rounds, numbered on, without a gap.
#include <gtest/gtest.h>
#include <json/writer.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "devhost_harness.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr double kIntervalSeconds = 0.3;
// The longest an untouched device may wait from one round to the next, by
// devhost's own times: a few intervals, far less than a restart with its
// first cycle on a loaded machine would leave unnoticed by the state checks.
constexpr double kLongestGapSeconds = 1.5;

// The event's own time in seconds; its offset is left out, one run keeps it.
double EventSeconds(const Json::Value& event) {
  std::tm tm{};
  int millis = 0;
  const int read =
      std::sscanf(event["time"].asCString(), "%d-%d-%dT%d:%d:%d.%d", &tm.tm_year, &tm.tm_mon,
                  &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &millis);
  EXPECT_EQ(read, 7) << event["time"];
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<double>(timegm(&tm)) + millis / 1000.0;
}

std::string Entry(unsigned id, const std::string& port, unsigned slave,
                  const std::string& more = "") {
  return R"({"device-id": )" + std::to_string(id) + R"(, "port": ")" + port + R"(", "slave": )" +
         std::to_string(slave) + more + "}";
}

std::string Config(const std::vector<std::string>& entries, const std::string& beside = "") {
  std::string devices;
  for (const std::string& entry : entries) {
    devices += (devices.empty() ? "" : ", ") + entry;
  }
  return "{" + beside + R"("devices": [)" + devices + "]}";
}

// devhost on two simulated lines, A (slaves 1-4) and B (slave 1), polling
// from a config the test rewrites and reloads. Events are kept by the stage
// of the run they came in.
class ReloadRun {
 public:
  ReloadRun() : a_({"--slave", "1-4"}), b_({}), config_(TempPath("reload-devices.json")) {}

  const std::string& a() const { return a_.port(); }
  const std::string& b() const { return b_.port(); }
  const std::string& config() const { return config_; }

  void Start(const std::string& config) {
    WriteBytes(config_, config);
    devhost_.emplace(DevhostCommand({"--config", config_, "--interval",
                                     std::to_string(kIntervalSeconds), "--timeout", "300",
                                     "--events", "-", "--event-kinds", "publish,state,error"}));
  }

  // Writes the config, sends SIGHUP and reads the events for the time given.
  void Reload(const std::string& config, milliseconds read_for) {
    WriteBytes(config_, config);
    ++stage_;
    kill(devhost_->pid(), SIGHUP);
    Read(read_for);
  }
  // Reads until every device given has published, then for read_for more.
  void ReadUntilPublished(const std::vector<unsigned>& devices, milliseconds read_for) {
    const Clock::time_point give_up = Clock::now() + seconds(30);
    const auto all_published = [&] {
      for (const unsigned device : devices) {
        if (Of(device, "publish").empty()) {
          return false;
        }
      }
      return true;
    };
    while (!all_published() && Clock::now() < give_up) {
      Read(milliseconds(100));
    }
    ASSERT_TRUE(all_published());
    Read(read_for);
  }

  // The events of a device (0: of the host) and kind, of one stage or all.
  std::vector<Json::Value> Of(unsigned device, const std::string& kind,
                              std::optional<int> stage = std::nullopt) const {
    std::vector<Json::Value> matching;
    for (const auto& [at_stage, event] : seen_) {
      if ((!stage || at_stage == *stage) && event["device"].asUInt() == device &&
          event["event"].asString() == kind) {
        matching.push_back(event);
      }
    }
    return matching;
  }
  int stage() const { return stage_; }

  // Stops devhost; its exit status and standard error.
  std::pair<int, std::string> Stop() {
    const int status = devhost_->Finish(SIGTERM, seconds(10));
    return {status, devhost_->Stderr()};
  }

 private:
  void Read(milliseconds read_for) {
    const Clock::time_point until = Clock::now() + read_for;
    while (Clock::now() < until) {
      if (const std::optional<std::string> line = devhost_->ReadStdoutLine(milliseconds(50))) {
        seen_.emplace_back(stage_, ParseEvent(*line));
      }
    }
  }

  RunningSim a_;
  RunningSim b_;
  std::string config_;
  std::optional<ChildProcess> devhost_;
  int stage_ = 0;
  std::vector<std::pair<int, Json::Value>> seen_;
};

// Rounds numbered on by one, each within the longest gap of the one before.
void ExpectRoundsWithoutAGap(const std::vector<Json::Value>& publishes, unsigned device) {
  ASSERT_GE(publishes.size(), 2U) << "device " << device;
  for (std::size_t i = 1; i < publishes.size(); ++i) {
    const Json::Value& before = publishes[i - 1];
    const Json::Value& now = publishes[i];
    EXPECT_EQ(now["round"].asUInt64(), before["round"].asUInt64() + 1)
        << "device " << device << " at " << now["time"];
    EXPECT_LE(EventSeconds(now) - EventSeconds(before), kLongestGapSeconds)
        << "device " << device << ": round " << before["round"] << " at " << before["time"]
        << ", the next at " << now["time"];
  }
}

std::vector<Json::Value> StatesOf(const ReloadRun& run, unsigned device, int stage) {
  return run.Of(device, "state", stage);
}

TEST(DevhostReload, AddRemoveChangeAndRefuseWhileTheOthersPollOn) {
  ReloadRun run;
  const std::string a = run.a();
  const std::string b = run.b();

  // Stage 0: devices 1-3 on line A, 5 on line B.
  run.Start(Config({Entry(1, a, 1), Entry(2, a, 2), Entry(3, a, 3), Entry(5, b, 1)}));
  run.ReadUntilPublished({1, 2, 3, 5}, milliseconds(1000));

  // Stage 1: 4 added, 3 removed, 2 changed (its interval).
  const std::vector<std::string> second = {Entry(1, a, 1), Entry(2, a, 2, R"(, "interval": 0.4)"),
                                           Entry(4, a, 4), Entry(5, b, 1)};
  run.Reload(Config(second), milliseconds(2500));
  {
    const int stage = run.stage();
    const std::vector<Json::Value> three = StatesOf(run, 3, stage);
    ASSERT_EQ(three.size(), 1U);
    EXPECT_EQ(three[0]["state"].asString(), "stopped");
    EXPECT_TRUE(three[0].isMember("last_round")) << three[0];
    for (const Json::Value& publish : run.Of(3, "publish", stage)) {
      EXPECT_LT(EventSeconds(publish), EventSeconds(three[0])) << "polled after it stopped";
    }
    for (const unsigned restarted : {2U, 4U}) {
      const std::vector<Json::Value> states = StatesOf(run, restarted, stage);
      ASSERT_FALSE(states.empty()) << "device " << restarted;
      EXPECT_EQ(states.front()["state"].asString(), "no data yet") << "device " << restarted;
      EXPECT_FALSE(run.Of(restarted, "publish", stage).empty()) << "device " << restarted;
    }
    for (const unsigned untouched : {1U, 5U}) {
      EXPECT_TRUE(StatesOf(run, untouched, stage).empty()) << "device " << untouched;
    }
  }

  // Stage 2 on: configs that do not parse or check change nothing.
  const std::string directory = TempPath("reload-not-a-port");
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  const struct {
    const char* name;
    std::string config;
    std::string says;
  } refused[] = {
      {"not JSON", R"({"devices": [)", "is not valid JSON"},
      {"a slave twice", Config({Entry(1, a, 1), Entry(2, a, 1), Entry(5, b, 1)}), "given twice"},
      {"an unknown key", Config({Entry(1, a, 1, R"(, "baudrate": 9600)")}),
       "unknown config key \"baudrate\""},
      {"limits of no point",
       Config({Entry(1, a, 1, R"(, "limits": {"no_such_point": {"low": 1, "high": 2}})")}),
       "a point the igntc profile does not list"},
      {"a directory for a port", Config({Entry(1, a, 1), Entry(6, directory, 1)}), directory},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    run.Reload(c.config, milliseconds(1000));
    const std::vector<Json::Value> errors = run.Of(0, "error", run.stage());
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0]["kind"].asString(), "config");
    const std::string message = errors[0]["message"].asString();
    EXPECT_EQ(message.rfind("reload refused, the running config stays: ", 0), 0U) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    for (const unsigned device : {1U, 2U, 4U, 5U, 6U}) {
      EXPECT_TRUE(StatesOf(run, device, run.stage()).empty()) << "device " << device;
    }
  }

  // Then line B's time-out: its device restarts with the line; line A's are left alone.
  std::vector<std::string> third = second;
  third.back() = Entry(5, b, 1, R"(, "timeout": 500)");
  run.Reload(Config(third), milliseconds(2000));
  const int line_changed = run.stage();
  const std::vector<Json::Value> five = StatesOf(run, 5, line_changed);
  ASSERT_FALSE(five.empty());
  EXPECT_EQ(five.front()["state"].asString(), "no data yet");
  EXPECT_FALSE(run.Of(5, "publish", line_changed).empty());
  for (const unsigned device : {1U, 2U, 4U}) {
    EXPECT_TRUE(StatesOf(run, device, line_changed).empty()) << "device " << device;
  }

  // And an HTTP key beside the devices: it waits for a restart.
  run.Reload(Config(third, R"("http": "127.0.0.1:0", )"), milliseconds(1000));
  for (const unsigned device : {1U, 2U, 4U, 5U}) {
    EXPECT_TRUE(StatesOf(run, device, run.stage()).empty()) << "device " << device;
  }

  const auto [status, stderr_text] = run.Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << stderr_text;
  ExpectRoundsWithoutAGap(run.Of(1, "publish"), 1);
  std::vector<Json::Value> five_before;  // until its line changed
  for (const Json::Value& publish : run.Of(5, "publish")) {
    if (EventSeconds(publish) < EventSeconds(five.front())) {
      five_before.push_back(publish);
    }
  }
  ExpectRoundsWithoutAGap(five_before, 5);
  const std::string reloaded = "devhost: reloaded " + run.config() + ": ";
  EXPECT_NE(stderr_text.find(reloaded + "added 4; removed 3; restarted 2; 2 kept\n"),
            std::string::npos)
      << stderr_text;
  EXPECT_NE(stderr_text.find(reloaded + "restarted 5; 3 kept\n"), std::string::npos) << stderr_text;
  EXPECT_NE(stderr_text.find("devhost: reload: the \"http...\" keys of " + run.config() +
                             " changed; they take a restart, devhost keeps those it started "
                             "with\n"),
            std::string::npos)
      << stderr_text;
  EXPECT_NE(stderr_text.find(reloaded + "nothing changed; 4 kept\n"), std::string::npos)
      << stderr_text;
}

// Without --config a SIGHUP reads nothing: a line says so and polling goes
// on; SIGQUIT still stops cleanly.
TEST(DevhostReload, WithoutAConfigSighupOnlySaysSo) {
  RunningSim sim({});
  const std::string history = TempPath("reload-no-config.db");
  ChildProcess devhost(DevhostCommand({"--port", sim.port(), "--interval", "0.2", "--events", "-",
                                       "--event-kinds", "publish,state", "--history", history}));
  std::vector<Json::Value> seen;
  bool hup_sent = false;
  std::size_t rounds_at_hup = 0;
  const Clock::time_point give_up = Clock::now() + seconds(30);
  while (Clock::now() < give_up && EventsOf(seen, "publish").size() < rounds_at_hup + 5) {
    if (const std::optional<std::string> line = devhost.ReadStdoutLine(milliseconds(100))) {
      seen.push_back(ParseEvent(*line));
    }
    if (!hup_sent && EventsOf(seen, "publish").size() >= 3) {
      rounds_at_hup = 3;
      hup_sent = true;
      kill(devhost.pid(), SIGHUP);
    }
  }
  ASSERT_TRUE(hup_sent);
  const int status = devhost.Finish(SIGQUIT, seconds(10));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectRoundsWithoutAGap(EventsOf(seen, "publish"), 1);
  EXPECT_EQ(EventsOf(seen, "state").size(), 2U) << "no data yet, then current; nothing restarted";
  const std::string stderr_text = devhost.Stderr();
  EXPECT_NE(stderr_text.find("devhost: SIGHUP: no --config to read again; nothing changes\n"),
            std::string::npos)
      << stderr_text;
  EXPECT_NE(stderr_text.find("devhost: history at the stop: "), std::string::npos) << stderr_text;
}

}  // namespace
