/*
 * Checks what devhost tells a service manager over its notify socket, with the test playing the
 * manager. NotifiedDevhost starts the process with the socket name and watchdog time in its
 * environment, and the tests then read the messages in the order they arrive. One test follows a
 * whole run from ready through pets and a stall to the stop; the other expects silence when the
 * set-up fails.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "devhost_harness.h"
#include "notify_socket.h"
#include "sim_harness.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// devhost started as systemd starts a Type=notify service with
// WatchdogSec=0.4: it pets every 200 ms.
constexpr milliseconds kPetEvery{200};

// Runs devhost with args under the test's notify socket and watchdog.
class NotifiedDevhost {
 public:
  NotifiedDevhost(NotifySocket& manager, const std::vector<std::string>& args) {
    setenv("DEVHOST_SIMULATOR", SimulatorCommand().c_str(), 1);
    setenv("NOTIFY_SOCKET", manager.Name().c_str(), 1);
    // In microseconds: 2 * 200 * 1000 = 400000, the 0.4 s of which devhost takes half as its pace.
    setenv("WATCHDOG_USEC", std::to_string(2 * kPetEvery.count() * 1000).c_str(), 1);
    process_.emplace(DevhostCommand(args));
    // The child got its copy of the environment when it started; unsetting these keeps later
    // processes of this test program from notifying the same socket.
    unsetenv("NOTIFY_SOCKET");
    unsetenv("WATCHDOG_USEC");
  }
  ChildProcess& process() { return *process_; }

 private:
  // Optional so that the constructor can set the environment first and start the process after.
  std::optional<ChildProcess> process_;
};

TEST(DevhostNotify, ReadyOnceSetUpThenPetsFromTheLoopUntilItStallsThenStopping) {
  NotifySocket manager(true);
  const std::string history = TempPath("notify-history.db");
  NotifiedDevhost devhost(manager, {"--simulate", "--interval", "0.2", "--events",
                                    TempPath("notify-events.jsonl"), "--history", history});
  ChildProcess& process = devhost.process();

  ASSERT_EQ(manager.Receive(milliseconds(20000)), "READY=1");
  struct stat info {};
  EXPECT_EQ(stat(history.c_str(), &info), 0) << "the outputs are open before ready";

  // The pets come at their pace, never faster than half the watchdog.
  const Clock::time_point from = Clock::now();
  std::vector<Clock::time_point> pets;
  while (Clock::now() - from < milliseconds(2000)) {
    if (const auto message = manager.Receive(milliseconds(100))) {
      EXPECT_EQ(*message, "WATCHDOG=1");
      pets.push_back(Clock::now());
    }
  }
  // About ten pets fit in 2 s; asking for five leaves room for a loaded machine.
  EXPECT_GE(pets.size(), 5U);
  for (std::size_t i = 1; i < pets.size(); ++i) {
    // Only the lower bound is checked, at 170 ms, since the times are those of receipt and jitter
    // can bring two pets closer together.
    EXPECT_GE(pets[i] - pets[i - 1], kPetEvery - milliseconds(30)) << "pet " << i;
  }

  // A loop that does not run pets no more; once it runs again it does.
  ASSERT_EQ(kill(process.pid(), SIGSTOP), 0);
  manager.Receive(milliseconds(50));  // one sent as the signal came
  // 800 ms of silence is twice the watchdog time, enough for a real manager to notice the stall.
  EXPECT_EQ(manager.Receive(4 * kPetEvery), std::nullopt);
  ASSERT_EQ(kill(process.pid(), SIGCONT), 0);
  EXPECT_EQ(manager.Receive(4 * kPetEvery), "WATCHDOG=1");

  const int status = process.Finish(SIGTERM, std::chrono::seconds(10));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << process.Stderr();
  std::optional<std::string> last;
  // Pets may still be queued ahead of the stop message, so everything is read until 100 ms pass
  // without one and only the last counts.
  while (const auto message = manager.Receive(milliseconds(100))) {
    last = message;
  }
  EXPECT_EQ(last, "STOPPING=1");
  EXPECT_NE(process.Stderr().find("devhost: history at the stop: "), std::string::npos)
      << process.Stderr();
}

TEST(DevhostNotify, NotReadyWhenTheSetUpFails) {
  NotifySocket manager(false);
  // The JSON is well formed, but its limits name an unknown point, so devhost must refuse it by
  // itself with status 2.
  const std::string limits =
      WriteTempFile("notify-config.json", R"({"devices": [{"port": "/dev/null-port", "limits": )"
                                          R"({"no_such_point": {"low": 1, "high": 2}}}]})");
  NotifiedDevhost devhost(manager, {"--config", limits});
  const int status = devhost.process().Finish(0, std::chrono::seconds(20));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << devhost.process().Stderr();
  // Asked only after the process has ended, so a READY=1 sent late in the set-up would be found
  // too.
  EXPECT_EQ(manager.Receive(milliseconds(100)), std::nullopt);
}

}  // namespace
