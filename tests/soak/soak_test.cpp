// devhost against igntc-sim with every fault on: corrupted replies, dropped
// requests, noise between frames, a silence longer than the freshness limit
// and the simulator's terminal closed and opened again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "devhost_harness.h"
#include "services/history_store.h"

namespace {

// Whether this build runs under AddressSanitizer (GCC, then clang).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

using std::chrono::seconds;

// Replies before the simulator falls silent, and for how long.
constexpr int kRepliesBeforeSilence = 18000;
constexpr int kSilenceSeconds = 65;
// A fast line, for thousands of cycles in a few minutes.
constexpr const char* kBaud = "115200";

std::vector<std::string> SimArgs(const std::string& link, const std::string& served) {
  return {"--link",          link,
          "--serve-log",     served,
          "--corrupt-rate",  "0.02",
          "--drop-rate",     "0.02",
          "--noise-rate",    "0.05",
          "--seed",          "11",
          "--time-scale",    "10",
          "--baud",          kBaud,
          "--silence-after", std::to_string(kRepliesBeforeSilence),
          "--silence-for",   std::to_string(kSilenceSeconds)};
}

long ResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

// Waits until the events satisfy done, or the limit passes.
std::vector<Json::Value> WaitForEvents(
    const std::string& path, const std::function<bool(const std::vector<Json::Value>&)>& done,
    seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<Json::Value> events;
  while (std::chrono::steady_clock::now() < deadline) {
    events = ReadEvents(path);
    if (done(events)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return events;
}

bool RefusesEveryName(const Json::Value& values, const std::string& message) {
  for (const std::string& name : values["values"].getMemberNames()) {
    if (values["values"][name].asString() != message) {
      return false;
    }
  }
  return !values["values"].empty();
}

// Index of the first values event refusing as stale; events.size() if none.
std::size_t FirstStale(const std::vector<Json::Value>& events) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i]["event"] == "values" && RefusesEveryName(events[i], "数据已超时")) {
      return i;
    }
  }
  return events.size();
}

std::size_t PublishesFrom(const std::vector<Json::Value>& events, std::size_t from) {
  std::size_t count = 0;
  for (std::size_t i = from; i < events.size(); ++i) {
    count += events[i]["event"] == "publish" ? 1U : 0U;
  }
  return count;
}

TEST(Soak, SurvivesEveryFaultAndLosesNothing) {
  const std::string link = TempPath("soak-line");
  const std::string served = TempPath("served.jsonl");
  const std::string events = TempPath("soak-events.jsonl");
  const std::string history = TempPath("soak-history.db");
  const std::string plugin_lines = TempPath("soak-stderr.txt");
  auto sim = std::make_unique<RunningSim>(SimArgs(link, served));

  // Standard error to a file: the plug-in writes a line every round.
  std::string command = "exec";
  for (const std::string& arg : DevhostCommand(
           {"--port", link, "--baud", kBaud, "--interval", "0", "--timeout", "50", "--events",
            events, "--event-kinds", "publish,values,error", "--history", history})) {
    command += " '" + arg + "'";
  }
  ChildProcess devhost({"sh", "-c", command + " 2>'" + plugin_lines + "'"});

  // Warm up, then note the memory the process settled at.
  std::vector<Json::Value> seen = WaitForEvents(
      events, [](const auto& e) { return PublishesFrom(e, 0) >= 200; }, seconds(180));
  ASSERT_GE(PublishesFrom(seen, 0), 200U);
  const long settled_kib = ResidentKib(devhost.pid());

  // The silence: after 60 s without a round the values are refused as stale,
  // and rounds come back once the simulator answers again.
  seen = WaitForEvents(
      events,
      [](const auto& e) {
        const std::size_t stale = FirstStale(e);
        return stale < e.size() && PublishesFrom(e, stale) >= 50;
      },
      seconds(kSilenceSeconds + 600));
  const std::size_t stale = FirstStale(seen);
  ASSERT_LT(stale, seen.size()) << "no stale refusal during the silence";
  EXPECT_GE(PublishesFrom(seen, 0), 2000U) << "thousands of cycles before the silence";
  ASSERT_GE(PublishesFrom(seen, stale), 50U) << "rounds resume after the silence";

  // The terminal goes away with the simulator and comes back with a new one.
  sim->Stop(SIGTERM);
  const std::size_t before_restart = PublishesFrom(ReadEvents(events), 0);
  std::this_thread::sleep_for(seconds(2));
  sim = std::make_unique<RunningSim>(SimArgs(link, served));
  seen = WaitForEvents(
      events, [&](const auto& e) { return PublishesFrom(e, 0) >= before_restart + 50; },
      seconds(180));
  ASSERT_GE(PublishesFrom(seen, 0), before_restart + 50) << "rounds resume after the reopen";
  const long final_kib = ResidentKib(devhost.pid());

  const int status = devhost.Finish(SIGTERM, seconds(10));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  sim->Stop(SIGTERM);
  seen = ReadEvents(events);

  bool port_lost = false;
  bool answered_after_silence = false;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    port_lost = port_lost || (seen[i]["event"] == "error" && seen[i]["kind"] == "port");
    answered_after_silence =
        answered_after_silence ||
        (i > stale && seen[i]["event"] == "values" && seen[i]["values"]["Gen_V_L1_N"].isNumeric());
  }
  EXPECT_TRUE(port_lost);
  EXPECT_TRUE(answered_after_silence);

  // Every published record is made of blocks the simulator served, and the
  // history holds each one, intact and in order.
  const ServedBlocks served_blocks = ServeLogBlocks(served);
  std::vector<std::vector<unsigned char>> published;
  for (const Json::Value& publish : EventsOf(seen, "publish")) {
    published.push_back(RecordOf(publish));
    EXPECT_TRUE(MadeOfServedBlocks(published.back(), served_blocks))
        << "round " << publish["round"].asUInt64();
  }
  services::HistoryStore store(services::HistoryOptions{history});
  const std::vector<services::HistoryRow> rows = store.Rows(1);
  ASSERT_EQ(rows.size(), published.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].record, published[i]) << "row " << i;
  }

  // Memory stays flat over thousands of rounds. Behind an emulator the
  // resident size is the emulator's, whose code cache grows as it runs; under
  // AddressSanitizer its allocator keeps freed memory and grows too.
  if (std::string(IGNTC_TARGET_LAUNCHER).empty() && !kAddressSanitizer) {
    EXPECT_LT(final_kib - settled_kib, 1024) << settled_kib << " KiB, then " << final_kib;
  }
}

}  // namespace
