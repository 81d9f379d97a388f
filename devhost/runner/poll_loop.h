#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "io/file_descriptor.h"
#include "service_notifier.h"

namespace runner {

// One thread's wait for descriptors, deadlines and SIGINT/SIGTERM; it pets
// the service manager's watchdog while it runs (see ServiceNotifier).
class PollLoop {
 public:
  using Clock = std::chrono::steady_clock;

  struct Watch {
    int fd;
    std::function<void(Clock::time_point now, bool hung_up)> on_ready;
    bool writable = false;  // waits for room to write (a connection made) instead of bytes
  };

  // Blocks SIGINT and SIGTERM for this thread and takes them through a
  // descriptor; takes the service manager's socket from the environment.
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
  serial::FileDescriptor signal_fd_;
  ServiceNotifier notifier_;
};

}  // namespace runner
