/*
 * Sends real signals to check both ways a stop is handled: as data read from a descriptor, or,
 * until the loop takes over, by ending the process with a message. Tests that block signals in the
 * test process itself declare a SignalMaskGuard first, so it is destroyed last and restores the
 * mask after the watcher is gone.
 */
#include "io/stop_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

// Restores the thread's signal mask when the test ends.
class SignalMaskGuard {
 public:
  // With a null new set the call only reports the current mask; SIG_SETMASK has no effect here.
  SignalMaskGuard() { pthread_sigmask(SIG_SETMASK, nullptr, &saved_); }
  ~SignalMaskGuard() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalMaskGuard(const SignalMaskGuard&) = delete;
  SignalMaskGuard& operator=(const SignalMaskGuard&) = delete;

 private:
  sigset_t saved_;
};

bool Readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, 0) == 1;
}

TEST(StopSignals, ArriveThroughTheDescriptorInsteadOfEndingTheProcess) {
  const SignalMaskGuard guard;
  const serial::FileDescriptor fd = serial::WatchStopSignals({SIGINT, SIGTERM});
  EXPECT_FALSE(Readable(fd.get()));
  for (const int signal : {SIGTERM, SIGINT}) {
    ASSERT_EQ(raise(signal), 0);
    ASSERT_TRUE(Readable(fd.get())) << signal;
    // Reading takes the signal off the descriptor, so the next round sees only its own and the
    // read after the loop finds nothing.
    signalfd_siginfo info{};
    ASSERT_EQ(read(fd.get(), &info, sizeof info), static_cast<ssize_t>(sizeof info));
    EXPECT_EQ(info.ssi_signo, static_cast<std::uint32_t>(signal));
  }
  signalfd_siginfo none{};
  EXPECT_EQ(read(fd.get(), &none, sizeof none), -1) << "the descriptor does not block";
  EXPECT_EQ(errno, EAGAIN);
}

// While the program starts, a stop signal ends it at once, whatever it waits
// for; once its loop took over, the signal waits on the descriptor.
TEST(StopSignalsDeathTest, EndTheProcessUntilTheLoopTakesOver) {
  // The statement runs in a child process, so no mask needs restoring. The pattern is anchored at
  // both ends: the child may print nothing but this line.
  EXPECT_EXIT(
      {
        const serial::StopSignals signals("starter", {SIGTERM, SIGHUP}, std::_Exit);
        kill(getpid(), SIGHUP);
        pause();
      },
      testing::ExitedWithCode(0), "^starter: stopped by SIGHUP while starting\n$");
}

TEST(StopSignals, AfterTakingOverTheyWaitForTheLoop) {
  const SignalMaskGuard guard;
  serial::StopSignals signals("loop", {SIGQUIT}, std::_Exit);
  signals.TakeOver();
  ASSERT_EQ(kill(getpid(), SIGQUIT), 0);
  ASSERT_TRUE(Readable(signals.fd()));
  signalfd_siginfo info{};
  ASSERT_EQ(read(signals.fd(), &info, sizeof info), static_cast<ssize_t>(sizeof info));
  EXPECT_EQ(info.ssi_signo, static_cast<std::uint32_t>(SIGQUIT));
}

}  // namespace
