#include "poll_loop.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <system_error>

#include "serial/serial_port.h"

namespace runner {

PollLoop::PollLoop()
    : reload_fd_(serial::WatchStopSignals({SIGHUP})),
      stop_("devhost", {SIGINT, SIGTERM, SIGQUIT}, serial::EndProcess),
      notifier_(ServiceNotifier::FromEnvironment()) {}

PollLoop::Wake PollLoop::WaitOnce(const std::vector<Watch>& watches,
                                  std::optional<Clock::time_point> deadline) {
  stop_.TakeOver();
  if (const auto pet = notifier_.NextDeadline(); pet && (!deadline || *pet < *deadline)) {
    deadline = pet;
  }
  std::vector<pollfd>& fds = fds_;
  fds.clear();
  fds.push_back({stop_.fd(), POLLIN, 0});
  fds.push_back({reload_fd_.get(), POLLIN, 0});
  for (const Watch& watch : watches) {
    fds.push_back({watch.fd, static_cast<short>(watch.writable ? POLLOUT : POLLIN), 0});
  }
  // Nanosecond timeouts: the silence before a request is a few milliseconds.
  timespec timeout{};
  if (deadline) {
    const Clock::time_point now = Clock::now();
    const Clock::duration wait = *deadline > now ? *deadline - now : Clock::duration::zero();
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(wait);
    timeout.tv_sec = static_cast<time_t>(whole.count());
    timeout.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(wait - whole).count());
  }
  const int ready =
      ::ppoll(fds.data(), static_cast<nfds_t>(fds.size()), deadline ? &timeout : nullptr, nullptr);
  if (ready < 0) {
    if (errno == EINTR) {
      return Wake::kReady;
    }
    throw std::system_error(errno, std::generic_category(), "poll failed");
  }
  // One signal a wait, a stop before a reload.
  if ((fds[0].revents & POLLIN) != 0 && serial::TakeSignal(stop_.fd()).signal != 0) {
    return Wake::kStop;
  }
  if ((fds[1].revents & POLLIN) != 0) {
    // A SIGHUP from the kernel is the terminal gone (a closed window, a lost
    // session): devhost stops as its terminal's programs do. One from a
    // process (kill -HUP, systemctl reload) asks for a reload.
    const serial::TakenSignal hangup = serial::TakeSignal(reload_fd_.get());
    if (hangup.signal != 0) {
      return hangup.from_kernel ? Wake::kStop : Wake::kReload;
    }
  }
  const Clock::time_point now = Clock::now();
  notifier_.OnTimer(now);
  for (std::size_t i = 0; i < watches.size(); ++i) {
    const short events = fds[i + 2].revents;
    if (events != 0) {
      watches[i].on_ready(now, (events & (POLLHUP | POLLERR | POLLNVAL)) != 0);
    }
  }
  return Wake::kReady;
}

}  // namespace runner
