#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "io/stop_signals.h"
#include "service_notifier.h"

namespace runner {

// One thread's wait for descriptors, deadlines and signals: SIGINT, SIGTERM
// and SIGQUIT stop, SIGHUP asks for a reload (a terminal's hangup stops). It pets the service
// manager's watchdog while it runs (see ServiceNotifier).
class PollLoop {
 public:
  using Clock = std::chrono::steady_clock;

  struct Watch {
    int fd;
    std::function<void(Clock::time_point now, bool hung_up)> on_ready;
    bool writable = false;  // waits for room to write (a connection made) instead of bytes
  };

  // What a wait ended with: a descriptor or deadline (the callbacks ran), a
  // stop signal, or SIGHUP.
  enum class Wake { kReady, kStop, kReload };

  // Blocks the four signals for this thread and the threads it starts later.
  // Until the first wait a stop signal ends the process at once
  // (serial::StopSignals), while a SIGHUP is held for the first wait; from
  // then on the wait takes them. Takes the service manager's socket from the
  // environment.
  PollLoop();
  PollLoop(const PollLoop&) = delete;
  PollLoop& operator=(const PollLoop&) = delete;

  // Waits until a descriptor is ready, the deadline passes or a signal
  // arrives; runs the ready callbacks unless a signal came.
  Wake WaitOnce(const std::vector<Watch>& watches, std::optional<Clock::time_point> deadline);

  // The service manager hears that devhost is set up (again, after a
  // reload), and from then on the watchdog is petted from WaitOnce; that a
  // reload begins; that devhost stops.
  void NotifyReady() { notifier_.Ready(Clock::now()); }
  void NotifyReloading() { notifier_.Reloading(); }
  void NotifyStopping() { notifier_.Stopping(); }

 private:
  // SIGHUP, held from the first moment for the loop. Blocked before stop_
  // starts its thread, which would otherwise take it and die of it.
  serial::FileDescriptor reload_fd_;
  serial::StopSignals stop_;
  ServiceNotifier notifier_;
  std::vector<pollfd> fds_;  // the signals' and the watches', refilled for each wait
};

}  // namespace runner
