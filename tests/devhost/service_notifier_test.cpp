/*
 * Checks what a service tells its manager, with the test holding the receiving end of the notify
 * socket. Ready() announces the service and starts the watchdog's deadlines, OnTimer() sends a pet
 * once one is due, and Stopping() ends them. The time is an argument of these calls, so hours pass
 * without waiting, and real time goes only into Receive(). The last test builds the notifier from
 * environment variables, which belong to the whole process, so it sets them anew for each case.
 */
#include "runner/service_notifier.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "notify_socket.h"

namespace {

using runner::ServiceNotifier;
using std::chrono::milliseconds;

// For places where silence is expected; kMessage is for those where a message has to come.
constexpr milliseconds kNoMessage{50};
constexpr milliseconds kMessage{2000};
const ServiceNotifier::Clock::time_point kStart{std::chrono::hours(1)};

TEST(ServiceNotifier, ReadyThenPetsAtHalfTheWatchdogThenStopping) {
  for (const bool abstract : {false, true}) {
    SCOPED_TRACE(abstract ? "abstract name" : "socket file");
    NotifySocket manager(abstract);
    ServiceNotifier notifier(manager.Name(), std::chrono::seconds(10));
    EXPECT_EQ(notifier.NextDeadline(), std::nullopt) << "no watchdog before ready";
    // An hour past the start, yet nothing is due, since Ready() has not been called.
    notifier.OnTimer(kStart + std::chrono::hours(1));
    EXPECT_EQ(manager.Receive(kNoMessage), std::nullopt);

    notifier.Ready(kStart);
    EXPECT_EQ(manager.Receive(kMessage), "READY=1");
    EXPECT_EQ(notifier.NextDeadline(), kStart + std::chrono::seconds(5));
    // One millisecond short of half of 10 seconds.
    notifier.OnTimer(kStart + milliseconds(4999));
    EXPECT_EQ(manager.Receive(kNoMessage), std::nullopt);
    // A pet sent 200 ms late moves the next one as well: 5200 + 5000 = 10200, not 10000.
    notifier.OnTimer(kStart + milliseconds(5200));
    EXPECT_EQ(manager.Receive(kMessage), "WATCHDOG=1");
    EXPECT_EQ(notifier.NextDeadline(), kStart + milliseconds(10200)) << "half from the last pet";

    notifier.Stopping();
    EXPECT_EQ(manager.Receive(kMessage), "STOPPING=1");
    EXPECT_EQ(notifier.NextDeadline(), std::nullopt);
    notifier.OnTimer(kStart + std::chrono::hours(1));
    EXPECT_EQ(manager.Receive(kNoMessage), std::nullopt) << "no pets once stopping";
  }
}

TEST(ServiceNotifier, WithoutAWatchdogOnlyTheStatesAreSent) {
  NotifySocket manager(true);
  ServiceNotifier notifier(manager.Name(), std::nullopt);
  notifier.Ready(kStart);
  EXPECT_EQ(manager.Receive(kMessage), "READY=1");
  EXPECT_EQ(notifier.NextDeadline(), std::nullopt);
  notifier.OnTimer(kStart + std::chrono::hours(1));
  EXPECT_EQ(manager.Receive(kNoMessage), std::nullopt);
}

// What systemd's variables mean, and that they are gone afterwards so that a
// child (the simulator) does not take them for its own.
TEST(ServiceNotifier, TakesItsVariablesFromTheEnvironment) {
  NotifySocket manager(true);
  struct Case {
    const char* name;
    bool socket;
    std::string watchdog_usec;
    std::string watchdog_pid;
    bool watchdog;
  };
  // The time is in microseconds, so 2000000 is 2 seconds and the first pet is due 1 second after
  // Ready().
  const Case cases[] = {
      {"socket and watchdog", true, "2000000", "", true},
      {"watchdog for this process", true, "2000000", std::to_string(getpid()), true},
      {"watchdog for another process", true, "2000000", std::to_string(getpid() + 1), false},
      {"no watchdog", true, "", "", false},
      {"watchdog of no time", true, "0", "", false},
      {"no socket", false, "2000000", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case without a socket needs the variable absent, whatever the tests were started with.
    unsetenv("NOTIFY_SOCKET");
    if (c.socket) {
      setenv("NOTIFY_SOCKET", manager.Name().c_str(), 1);
    }
    // An empty text leaves the variable set but empty, which has to count as not given, for the
    // process id too.
    setenv("WATCHDOG_USEC", c.watchdog_usec.c_str(), 1);
    setenv("WATCHDOG_PID", c.watchdog_pid.c_str(), 1);
    ServiceNotifier notifier = ServiceNotifier::FromEnvironment();
    EXPECT_EQ(std::getenv("NOTIFY_SOCKET"), nullptr);
    EXPECT_EQ(std::getenv("WATCHDOG_USEC"), nullptr);
    EXPECT_EQ(std::getenv("WATCHDOG_PID"), nullptr);
    notifier.Ready(kStart);
    EXPECT_EQ(manager.Receive(c.socket ? kMessage : kNoMessage),
              c.socket ? std::optional<std::string>("READY=1") : std::nullopt);
    EXPECT_EQ(notifier.NextDeadline(),
              c.watchdog ? std::optional(kStart + std::chrono::seconds(1)) : std::nullopt);
  }
}

}  // namespace
