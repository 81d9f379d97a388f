#include "poll_loop.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <system_error>

#include "serial/serial_port.h"

namespace runner {

// SIGHUP stops as SIGTERM does, until it comes to mean "read the settings again".
PollLoop::PollLoop()
    : signals_("devhost", {SIGINT, SIGTERM, SIGHUP, SIGQUIT}, serial::EndProcess),
      notifier_(ServiceNotifier::FromEnvironment()) {}

bool PollLoop::WaitOnce(const std::vector<Watch>& watches,
                        std::optional<Clock::time_point> deadline) {
  signals_.TakeOver();
  if (const auto pet = notifier_.NextDeadline(); pet && (!deadline || *pet < *deadline)) {
    deadline = pet;
  }
  std::vector<pollfd> fds;
  fds.push_back({signals_.fd(), POLLIN, 0});
  for (const Watch& watch : watches) {
    fds.push_back({watch.fd, POLLIN, 0});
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
      return true;
    }
    throw std::system_error(errno, std::generic_category(), "poll failed");
  }
  if ((fds[0].revents & POLLIN) != 0) {
    return false;
  }
  const Clock::time_point now = Clock::now();
  notifier_.OnTimer(now);
  for (std::size_t i = 0; i < watches.size(); ++i) {
    const short events = fds[i + 1].revents;
    if (events != 0) {
      watches[i].on_ready(now, (events & (POLLHUP | POLLERR | POLLNVAL)) != 0);
    }
  }
  return true;
}

}  // namespace runner
