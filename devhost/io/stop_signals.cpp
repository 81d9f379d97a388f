/*
 * Turns blocked signals into a readable descriptor and lets a thread watch it until the program's
 * loop is ready. The thread polls the signalfd beside an eventfd. TakeOver sets a flag under the
 * mutex, writes to the eventfd to wake the thread and joins it, and from then on the caller alone
 * reads the signals.
 */
#include "stop_signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>


namespace serial {

FileDescriptor WatchStopSignals(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : signals) {
    sigaddset(&set, signal);
  }
  // Blocking comes first: a signal left unblocked would take its usual action instead of waiting
  // to be read.
  if (const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0) {
    throw std::system_error(error, std::generic_category(), "cannot block stop signals");
  }
  FileDescriptor fd(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!fd.IsOpen()) {
    throw std::system_error(errno, std::generic_category(), "cannot watch stop signals");
  }
  return fd;
}

StopSignals::StopSignals(std::string program, std::initializer_list<int> signals,
                         EndProcess end_process)
    : program_(std::move(program)),
      end_process_(end_process),
      fd_(WatchStopSignals(signals)),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!wake_.IsOpen()) {
    throw std::system_error(errno, std::generic_category(), "cannot watch stop signals");
  }
  // Started after the signals are blocked, so this thread has them blocked too.
  watch_ = std::thread([this] { WatchWhileStarting(); });
}

StopSignals::~StopSignals() { TakeOver(); }

void StopSignals::TakeOver() {
  // Once joined, the thread is not joinable, so the destructor does nothing after an earlier
  // take-over.
  if (!watch_.joinable()) {
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    taken_over_ = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t put = write(wake_.get(), &one, sizeof one);
  watch_.join();
}

void StopSignals::WatchWhileStarting() {
  pollfd fds[] = {{fd_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    // Tested before the signal is read, so when both are ready the signal stays in fd_ for the
    // caller.
    if (fds[1].revents != 0) {
      return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // Catches a take-over that began after poll had returned for a signal alone.
    if (taken_over_) {
      return;
    }
    signalfd_siginfo info{};
    if (read(fd_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
      continue;
    }
    // Written straight to the descriptor: the program may hold stdio's lock.
    const char* name = sigabbrev_np(static_cast<int>(info.ssi_signo));
    const std::string line =
        program_ + ": stopped by SIG" + (name != nullptr ? name : "?") + " while starting\n";
    [[maybe_unused]] const ssize_t put = write(STDERR_FILENO, line.data(), line.size());
    end_process_(0);
  }
}

}  // namespace serial
