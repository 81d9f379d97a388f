#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "io/file_descriptor.h"
#include "service_notifier.h"

namespace runner {

// One thread's wait for descriptors, deadlines and signals: SIGINT, SIGTERM
// and SIGQUIT stop, SIGHUP asks for a reload. It pets the service manager's
// watchdog while it runs (see ServiceNotifier).
class PollLoop {
 public:
  using Clock = std::chrono::steady_clock;

  struct Watch {
    int fd;
    std::function<void(Clock::time_point now, bool hung_up)> on_ready;
  };

  // What a wait ended with: a descriptor or deadline (the callbacks ran), a
  // stop signal, or SIGHUP.
  enum class Wake { kReady, kStop, kReload };

  // Blocks the four signals for this thread and takes them through a
  // descriptor, so one that arrives before the first wait is held for it;
  // takes the service manager's socket from the environment.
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
  serial::FileDescriptor signal_fd_;
  ServiceNotifier notifier_;
};

}  // namespace runner
