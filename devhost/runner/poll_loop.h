#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "io/stop_signals.h"
#include "service_notifier.h"

namespace runner {

// One thread's wait for descriptors, deadlines and the stop signals (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT); it pets the service manager's watchdog while it
// runs (see ServiceNotifier).
class PollLoop {
 public:
  using Clock = std::chrono::steady_clock;

  struct Watch {
    int fd;
    std::function<void(Clock::time_point now, bool hung_up)> on_ready;
  };

  // Blocks the stop signals for this thread and the threads it starts later.
  // Until the first wait, one ends the process at once (serial::StopSignals);
  // from then on the wait takes them. Takes the service manager's socket from
  // the environment.
  PollLoop();
  PollLoop(const PollLoop&) = delete;
  PollLoop& operator=(const PollLoop&) = delete;

  // Waits until a descriptor is ready, the deadline passes or a stop signal
  // arrives; runs the ready callbacks. Returns false once a stop signal came.
  bool WaitOnce(const std::vector<Watch>& watches, std::optional<Clock::time_point> deadline);

  // The service manager hears that devhost is set up, and from then on the
  // watchdog is petted from WaitOnce; then that devhost stops.
  void NotifyReady() { notifier_.Ready(Clock::now()); }
  void NotifyStopping() { notifier_.Stopping(); }

 private:
  serial::StopSignals signals_;
  ServiceNotifier notifier_;
};

}  // namespace runner
