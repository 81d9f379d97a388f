#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "devhost_harness.h"
#include "services/history_store.h"
#include "sim_harness.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The events of the run so far of one kind, once at least `count` are there
// or the limit passed.
std::vector<Json::Value> AwaitEvents(const std::string& events, const std::string& kind,
                                     std::size_t count, seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::vector<Json::Value> found = EventsOf(ReadEvents(events), kind);
  while (found.size() < count && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(milliseconds(50));
    found = EventsOf(ReadEvents(events), kind);
  }
  return found;
}

// Another process holds the file's write lock for a while: devhost went on
// at the simulator's pace (a save used to wait 5 s for the lock, then give
// the record up as a plug-in error), and every record it published is
// stored, in order, once the lock is gone.
TEST(DevhostHistory, LockedFileHoldsUpNoRoundAndLosesNoRecord) {
  RunningSim sim({"--registers", WriteTempFile("locked.json", ImageJson(PatternImage()))});
  const std::string events = TempPath("locked.jsonl");
  const std::string history = TempPath("locked.db");
  ChildProcess devhost(
      DevhostCommand({"--port", sim.port(), "--interval", "0", "--events", events, "--history",
                      history, "--plugin-log", TempPath("locked.log")}));
  ASSERT_FALSE(AwaitEvents(events, "history", 1, seconds(20)).empty());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(history.c_str(), &other), SQLITE_OK);
  sqlite3_busy_timeout(other, 5000);  // devhost may be in a transaction of its own
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::size_t published_before = EventsOf(ReadEvents(events), "publish").size();
  const std::size_t rounds_while_locked = 20;
  const std::size_t published =
      AwaitEvents(events, "publish", published_before + rounds_while_locked, seconds(20)).size();
  EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_GE(published, published_before + rounds_while_locked);
  AwaitEvents(events, "error", 2, seconds(10));
  const int status = devhost.Finish(SIGTERM, seconds(10));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << devhost.Stderr();

  const std::vector<Json::Value> all = ReadEvents(events);
  EXPECT_EQ(ErrorsOfKind(all, "plugin"), std::vector<std::string>{});
  const std::vector<std::string> errors = ErrorsOfKind(all, "history");
  ASSERT_EQ(errors.size(), 2U);
  EXPECT_NE(errors[0].find("cannot store: " + history), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("database is locked"), std::string::npos) << errors[0];
  EXPECT_EQ(errors[1].rfind("stored again: ", 0), 0U) << errors[1];
  const std::vector<Json::Value> publishes = EventsOf(all, "publish");
  const std::vector<Json::Value> stored = EventsOf(all, "history");
  services::HistoryStore store(services::HistoryOptions{history});
  const std::vector<services::HistoryRow> rows = store.Rows(1);
  ASSERT_EQ(rows.size(), publishes.size());
  ASSERT_EQ(stored.size(), publishes.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(stored[i]["round"].asUInt64(), publishes[i]["round"].asUInt64());
    EXPECT_EQ(rows[i].seq, static_cast<std::int64_t>(i + 1));
    ASSERT_EQ(rows[i].record, RecordOf(publishes[i])) << "row " << i;
  }
}

// Two devhosts storing one device id in one file wrote one sequence between
// them. The second is refused while the first runs, one of another device id
// is not, and a killed writer leaves no claim behind.
TEST(DevhostHistory, OneWriterForEachDeviceOfAFile) {
  setenv("DEVHOST_SIMULATOR", SimulatorCommand().c_str(), 1);
  const std::string history = TempPath("shared.db");
  const std::string events = TempPath("first.jsonl");
  const auto devhost = [&history](const std::string& device, const std::string& rounds) {
    return DevhostCommand({"--simulate", "--device-id", device, "--interval", "0.05", "--rounds",
                           rounds, "--events", "/dev/null", "--plugin-log", "/dev/null",
                           "--history", history});
  };
  ChildProcess first(DevhostCommand(
      {"--simulate", "--interval", "0.05", "--events", events, "--history", history}));
  ASSERT_FALSE(AwaitEvents(events, "history", 1, seconds(20)).empty());

  const RunResult second = RunToEnd(devhost("1", "3"));
  EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 2) << second.err;
  EXPECT_EQ(second.err, "devhost: " + history +
                            ": device 1 is stored by another process: give this devhost another "
                            "device id or another --history file\n");
  const RunResult other = RunToEnd(devhost("2", "3"));
  EXPECT_TRUE(WIFEXITED(other.status) && WEXITSTATUS(other.status) == 0) << other.err;

  EXPECT_EQ(first.Finish(SIGKILL, seconds(10)), SIGKILL);
  const RunResult after = RunToEnd(devhost("1", "3"));
  EXPECT_TRUE(WIFEXITED(after.status) && WEXITSTATUS(after.status) == 0) << after.err;

  services::HistoryStore store(services::HistoryOptions{history});
  const std::vector<services::HistoryRow> rows = store.Rows(1);
  ASSERT_FALSE(rows.empty());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].seq, static_cast<std::int64_t>(i + 1));
  }
  EXPECT_EQ(store.Rows(2).size(), 3U);
}

}  // namespace
