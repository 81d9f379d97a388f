// Every stop signal stops devhost with status 0, before the loop runs and in
// it, and no way out leaves the terminal in exclusive mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devhost_harness.h"
#include "sim_harness.h"
#include "temp_dir.h"

namespace {

using std::chrono::seconds;

bool ExitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// Whether the terminal is in exclusive mode, as another opener would find it;
// empty where the flag cannot be read (qemu-user passes no TIOCGEXCL through).
std::optional<bool> Exclusive(const std::string& terminal) {
  const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return errno == EBUSY ? std::optional<bool>(true) : std::nullopt;
  }
  int flag = 0;
  const bool read = ioctl(fd, TIOCGEXCL, &flag) == 0;
  close(fd);
  return read ? std::optional<bool>(flag != 0) : std::nullopt;
}

struct SignalCase {
  std::string name;
  int signal;
};

class DevhostStopSignal : public testing::TestWithParam<SignalCase> {};

// SIGHUP used to end devhost with status 129, nothing stored at the end and
// the terminal left exclusive: a later devhost that is not root got "Device or
// resource busy" on every run while the simulator held the terminal.
TEST_P(DevhostStopSignal, StopsCleanlyAndGivesThePortUp) {
  RunningSim sim({});
  const std::string events = TempPath("signal.jsonl");
  ChildProcess devhost(DevhostCommand({"--port", sim.port(), "--interval", "0.2", "--events",
                                       events, "--history", TempPath("signal.db")}));
  // Read as text while devhost writes: its last line may be cut short.
  const auto stored = [&events] {
    return ReadBytes(events).find("\"event\":\"history\"") != std::string::npos;
  };
  for (int i = 0; i < 100 && !stored(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(stored()) << "no round stored";
  if (const std::optional<bool> exclusive = Exclusive(sim.port())) {
    EXPECT_TRUE(*exclusive) << "held exclusively while it runs";
  }
  const int status = devhost.Finish(GetParam().signal, seconds(10));
  EXPECT_TRUE(ExitedWith(status, 0)) << status << devhost.Stderr();
  if (const std::optional<bool> exclusive = Exclusive(sim.port())) {
    EXPECT_FALSE(*exclusive) << "the next opener would be kept out";
  }
  const RunResult again = RunToEnd(DevhostCommand({"--port", sim.port(), "--rounds", "1",
                                                   "--interval", "0", "--events", "/dev/null"}),
                                   seconds(30));
  EXPECT_TRUE(ExitedWith(again.status, 0)) << again.err;
}

INSTANTIATE_TEST_SUITE_P(Signals, DevhostStopSignal,
                         testing::Values(SignalCase{"Sighup", SIGHUP},
                                         SignalCase{"Sigquit", SIGQUIT},
                                         SignalCase{"Sigterm", SIGTERM},
                                         SignalCase{"Sigint", SIGINT}),
                         CaseName());

// Held until the loop ran, a stop signal waited as long as the start did: here
// a simulator that never says where it serves.
TEST(DevhostStopSignalWhileStarting, EndsTheProcessAtOnce) {
  const std::string silent = WriteTempFile("silent-simulator", "#!/bin/sh\nexec sleep 60\n");
  ASSERT_EQ(chmod(silent.c_str(), 0700), 0);
  setenv("DEVHOST_SIMULATOR", silent.c_str(), 1);
  ChildProcess devhost(DevhostCommand({"--simulate", "--events", TempPath("never.jsonl")}));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int status = devhost.Finish(SIGTERM, seconds(5));
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
  EXPECT_EQ(devhost.Stderr(), "devhost: stopped by SIGTERM while starting\n");
}

}  // namespace
