// igntc-history against databases a running devhost writes, polling the
// simulator's built-in day.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devhost_harness.h"
#include "history_fixture.h"
#include "sim_harness.h"

namespace {

// devhost starts the simulator itself; DEVHOST_SIMULATOR sets its time scale.
void UseSimulatorAtTimeScale(int scale) {
  const std::string command = SimulatorCommand() + " --time-scale " + std::to_string(scale);
  // A child process inherits the environment, so this must run before devhost starts. The value
  // outlasts the test that set it, which is why each test here sets its own scale first.
  setenv("DEVHOST_SIMULATOR", command.c_str(), 1);
}

TEST(HistoryLive, AlarmTimelineAgreesWithTheEventsOfTheRunThatStoredIt) {
  UseSimulatorAtTimeScale(10);  // the 120 s day in 12 s, about a round a scenario second
  const std::string db = TempPath("day.db");
  const std::string events = TempPath("day.jsonl");
  const RunResult run = RunToEnd(DevhostCommand({"--simulate", "--rounds", "150", "--interval",
                                                 "0.03", "--events", events, "--history", db}));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;

  std::vector<std::string> live;
  for (const Json::Value& alarm : EventsOf(ReadEvents(events), "alarm")) {
    // Round, id, state and description joined in the same order as the derived lines below. The
    // round stands where seq stands there, so the match holds only while stored sequence numbers
    // follow the round numbers.
    live.push_back(std::to_string(alarm["round"].asUInt64()) + " " + alarm["id"].asString() + " " +
                   alarm["state"].asString() + " " + alarm["description"].asString());
  }
  const RunResult replayed = RunHistory({db, "--alarms", "--json"});
  ASSERT_TRUE(ExitedWith(replayed, 0)) << replayed.err;
  std::vector<std::string> derived;
  for (const Json::Value& t : JsonLines(replayed.out)) {
    derived.push_back(std::to_string(t["seq"].asInt64()) + " " + t["id"].asString() + " " +
                      t["change"].asString() + " " + t["description"].asString());
  }
  // Compares whole lists, so a missing, repeated or reordered change fails as well as a wrong one.
  EXPECT_EQ(derived, live);
  // Overspeed, the sensor failure, fuel level and both status points, each
  // raised and cleared at least once over the day.
  EXPECT_GE(live.size(), 10U);
}

// CSV lines of a whole read: a header and complete rows.
std::size_t CompleteRows(const std::string& csv) {
  std::istringstream lines(csv);
  std::string header;
  std::getline(lines, header);
  const auto commas = [](const std::string& line) {
    return std::count(line.begin(), line.end(), ',');
  };
  std::size_t rows = 0;
  for (std::string line; std::getline(lines, line); ++rows) {
    // Counts commas inside quotes too, so this check suits only fields whose text holds none.
    EXPECT_EQ(commas(line), commas(header)) << line;
    // getline drops the newline but leaves the carriage return of the CSV line end; a last row cut
    // short lacks it.
    EXPECT_EQ(line.back(), '\r') << line;
  }
  return rows;
}

TEST(HistoryLive, ReadsWhileDevhostWritesWithoutDisturbingIt) {
  UseSimulatorAtTimeScale(1);
  const std::string db = TempPath("live.db");
  const std::string events = TempPath("live.jsonl");
  const int rounds = 120;
  ChildProcess devhost(DevhostCommand({"--simulate", "--rounds", std::to_string(rounds),
                                       "--interval", "0.02", "--events", events, "--history", db}));
  std::size_t reads = 0;
  std::size_t last_rows = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Ends once a read has shown all 120 rows. The limit of 60 seconds keeps a stalled devhost from
  // holding the test here for good.
  while (last_rows < static_cast<std::size_t>(rounds) &&
         std::chrono::steady_clock::now() < give_up) {
    const RunResult read = RunHistory({db, "--device", "1", "--csv", "--fields", "rpm"});
    if (ExitedWith(read, 0)) {
      const std::size_t rows = CompleteRows(read.out);
      // Rows are only added during the run, so a later read may repeat the last count but must not
      // fall below it.
      EXPECT_GE(rows, last_rows);
      last_rows = rows;
      ++reads;
    } else {
      // Only before the first record is stored.
      EXPECT_EQ(last_rows, 0U) << read.err;
      EXPECT_TRUE(ExitedWith(read, 2)) << read.err;
    }
  }
  std::string out;
  const int status = devhost.WaitForEnd(std::chrono::seconds(60), out);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << devhost.Stderr();
  // Counts successful reads only; failures before the first record do not help reach five.
  EXPECT_GE(reads, 5U) << "the reads did not overlap the run";

  const std::vector<Json::Value> all = ReadEvents(events);
  EXPECT_TRUE(EventsOf(all, "error").empty());
  const std::vector<Json::Value> stored = EventsOf(all, "history");
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(rounds));
  // The last history event must report 120 rows, the same number as there are events: one row
  // stored per round.
  EXPECT_EQ(stored.back()["rows"].asInt(), rounds);
  // Read again after devhost has ended, so the total is checked even when the loop above ran out
  // of time.
  const RunResult final_read = RunHistory({db, "--csv", "--fields", "rpm"});
  EXPECT_EQ(CompleteRows(final_read.out), static_cast<std::size_t>(rounds));
}

}  // namespace
