#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devhost_harness.h"
#include "services/history_store.h"
#include "sim_harness.h"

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
  // Filling the FIFO and the queue behind it takes longer under an emulator.
  std::string err;
  bool stalled = false;
  const auto give_up = std::chrono::steady_clock::now() + seconds(60);
  while (!stalled && std::chrono::steady_clock::now() < give_up) {
    if (const std::optional<std::string> line = devhost.ReadStderrLine(milliseconds(500))) {
      err += *line + "\n";
      stalled = line->find("not read; lines are dropped") != std::string::npos;
    }
  }
  EXPECT_TRUE(stalled) << err;
  std::this_thread::sleep_for(seconds(2));
  // Blocked in a write with the stop signals held back, it took only SIGKILL.
  const int status = devhost.Finish(SIGTERM, seconds(10));
  if (status == -1) {
    devhost.Finish(SIGKILL, seconds(10));
  }
  err += devhost.Stderr();
  close(reader);
  EXPECT_TRUE(ExitedWith(status, 0)) << status << err;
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

// The first line of /proc/PID/FILE; empty when there is none.
std::string ProcLine(pid_t pid, const std::string& file, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) {
      return line.substr(key.size());
    }
  }
  return "";
}

bool BlocksSigterm(pid_t pid) {
  const std::string mask = ProcLine(pid, "status", "SigBlk:\t");
  return !mask.empty() && ((std::stoull(mask, nullptr, 16) >> (SIGTERM - 1)) & 1U) != 0;
}

// Whether a process ends in time: gone, or a zombie that whoever took it
// over when its parent ended has not reaped yet.
bool EndsWithin(pid_t pid, milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  do {
    if (kill(pid, 0) != 0 || ProcLine(pid, "status", "State:\t").rfind('Z', 0) == 0) {
      return true;
    }
    std::this_thread::sleep_for(milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

// Stop signals are held from the first moment of main, before the simulator
// starts and the plug-in loads, so one that comes while they do is a stop
// with status 0, and the simulator child ends with devhost. (One that comes
// before main runs at all still ends the process.)
TEST(DevhostOutput, StopSignalWhileStartingIsACleanStop) {
  setenv("DEVHOST_SIMULATOR", SimulatorCommand().c_str(), 1);
  ChildProcess devhost(DevhostCommand({"--simulate", "--events", TempPath("early.jsonl")}));
  const std::string children = "task/" + std::to_string(devhost.pid()) + "/children";
  std::string simulator;
  for (int i = 0; i < 20000 && simulator.empty(); ++i) {
    simulator = ProcLine(devhost.pid(), children, "");
  }
  ASSERT_FALSE(simulator.empty()) << "no simulator child";
  // Blocked only once the simulator had started and the plug-in was loaded.
  // (qemu-user keeps the emulated program's signal mask to itself.)
  if (std::string(IGNTC_TARGET_LAUNCHER).empty()) {
    EXPECT_TRUE(BlocksSigterm(devhost.pid()))
        << "the simulator starts before stop signals are held";
  }
  const pid_t child = static_cast<pid_t>(std::stol(simulator));
  const int status = devhost.Finish(SIGTERM, seconds(10));
  EXPECT_TRUE(ExitedWith(status, 0)) << status << devhost.Stderr();
  EXPECT_TRUE(EndsWithin(child, seconds(5))) << "the simulator outlived devhost";
}

}  // namespace
