#pragma once

#include <sys/epoll.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

#include "io/stop_signals.h"
#include "service_notifier.h"

namespace runner {

// One thread's wait for descriptors, deadlines and signals: SIGINT, SIGTERM
// and SIGQUIT stop, SIGHUP asks for a reload (a terminal's hangup stops). It pets the service
// manager's watchdog while it runs (see ServiceNotifier).
//
// The descriptors wait in an epoll set kept from wait to wait. Each waits
// for one event (EPOLLONESHOT): a wait that watches it again arms it again,
// and one that does not leaves it as it is, so a line out of the watches
// while the rest of a reply comes costs no call at all. The set knows a
// descriptor by its number and the open it belongs to, so a number closed
// and opened again (a port lost and reopened, a link connected again) is
// added again: the kernel forgets a closed descriptor without a word.
class PollLoop {
 public:
  using Clock = std::chrono::steady_clock;

  // At most one a descriptor in each wait.
  struct Watch {
    int fd;
    std::uint64_t open;  // which open of fd this is: another for every open (serial::NewOpenId)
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
  // A descriptor number the set has had, as last watched.
  struct Member {
    std::uint64_t open = 0;  // 0: never added
    std::uint32_t events = 0;
    bool armed = false;      // its event has not come since it was armed
    std::uint64_t wait = 0;  // the last wait that watched it
    std::size_t watch = 0;   // its place in that wait's watches
  };

  // Arms this wait's watches.
  void Update(const std::vector<Watch>& watches);
  // Arms fd for events, in the set already when known.
  void Arm(int fd, std::uint32_t events, std::uint64_t open, bool known);
  // The member an event's key names; null for a signal's and for an
  // earlier open of a number, its file still open elsewhere (a duplicate),
  // which the kernel kept in the set: that comes once, and no wait arms it
  // again.
  Member* MemberOf(std::uint64_t key);
  // Waits for events of the set until timeout (none: for ever); the count.
  int Wait(const timespec* timeout);

  // SIGHUP, held from the first moment for the loop. Blocked before stop_
  // starts its thread, which would otherwise take it and die of it.
  serial::FileDescriptor reload_fd_;
  serial::StopSignals stop_;
  ServiceNotifier notifier_;
  serial::FileDescriptor set_;   // the epoll set
  std::vector<Member> members_;  // by descriptor number
  std::size_t in_set_ = 0;       // the numbers ever in the set: as many events at most
  std::vector<epoll_event> events_;
  std::uint64_t wait_ = 0;       // counts the waits
  bool without_pwait2_ = false;  // the kernel has no epoll_pwait2: ppoll waits on the set
};

}  // namespace runner
