#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "devhost_harness.h"
#include "history_store.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

bool ExitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// A reader that opened the FIFO and never reads: devhost's writes fill it.
TEST(DevhostOutput, StalledReaderStopsNeitherPollingNorStopSignals) {
  RunningSim sim({"--registers", WriteTempFile("stall.json", "{}")});
  const std::string fifo = TempPath("stalled.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::string history = TempPath("stalled.db");
  ChildProcess devhost(DevhostCommand(
      {"--port", sim.port(), "--interval", "0", "--events", fifo, "--history", history}));
  std::this_thread::sleep_for(seconds(5));
  // Blocked in a write with the stop signals held back, it took only SIGKILL.
  const int status = devhost.Finish(SIGTERM, seconds(10));
  const std::string err = devhost.Stderr();
  close(reader);
  EXPECT_TRUE(ExitedWith(status, 0)) << status << err;
  EXPECT_NE(err.find("not read; lines are dropped"), std::string::npos) << err;
  EXPECT_NE(err.find("lines dropped or left unwritten"), std::string::npos) << err;
  services::HistoryStore store(services::HistoryOptions{history});
  EXPECT_GT(store.Rows(1).size(), 3U) << "polling and storing went on while the reader stalled";
}

// As `devhost --events - | head -c 1`: the reader goes after the first byte.
TEST(DevhostOutput, ClosedOutputIsReportedOnceAndPollingGoesOn) {
  RunningSim sim({"--registers", WriteTempFile("closed.json", "{}")});
  const std::string history = TempPath("closed.db");
  std::vector<std::string> command = {
      "bash", "-c", "\"$@\" | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}", "devhost"};
  for (const std::string& word :
       DevhostCommand({"--port", sim.port(), "--interval", "0", "--rounds", "5", "--events", "-",
                       "--history", history})) {
    command.push_back(word);
  }
  const RunResult run = RunToEnd(command);
  EXPECT_TRUE(ExitedWith(run.status, 0)) << run.status << run.err;  // 141: ended by SIGPIPE
  const std::string closed = "standard output: Broken pipe";
  const std::size_t first = run.err.find(closed);
  EXPECT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(closed, first + 1), std::string::npos) << "reported once: " << run.err;
  services::HistoryStore store(services::HistoryOptions{history});
  EXPECT_EQ(store.Rows(1).size(), 5U) << "every round read was stored";
}

// Stop signals are taken from the first moment of main, before the simulator
// starts and the plug-in loads. (One that comes before main runs at all
// still ends the process.)
TEST(DevhostOutput, StopSignalWhileStartingIsACleanStop) {
  for (const int after_ms : {15, 40, 100, 200}) {
    ChildProcess devhost(DevhostCommand({"--simulate", "--events", TempPath("early.jsonl")}));
    std::this_thread::sleep_for(milliseconds(after_ms));
    const int status = devhost.Finish(SIGTERM, seconds(10));
    EXPECT_TRUE(ExitedWith(status, 0)) << after_ms << " ms: " << status << devhost.Stderr();
  }
}

}  // namespace
