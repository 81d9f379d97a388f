#include "poll_loop.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <system_error>

#include "serial/serial_port.h"

namespace runner {
namespace {

// What an event carries: the descriptor's number and the low half of its open.
std::uint64_t KeyOf(int fd, std::uint64_t open) {
  return static_cast<std::uint32_t>(fd) | (open << 32);
}

void Control(int set, int operation, int fd, std::uint32_t events, std::uint64_t key) {
  epoll_event event{};
  event.events = events;
  event.data.u64 = key;
  if (::epoll_ctl(set, operation, fd, &event) != 0) {
    throw std::system_error(errno, std::generic_category(), "epoll_ctl failed");
  }
}

}  // namespace

PollLoop::PollLoop()
    : reload_fd_(serial::WatchStopSignals({SIGHUP})),
      stop_("devhost", {SIGINT, SIGTERM, SIGQUIT}, serial::EndProcess),
      notifier_(ServiceNotifier::FromEnvironment()),
      set_(::epoll_create1(EPOLL_CLOEXEC)) {
  if (!set_.IsOpen()) {
    throw std::system_error(errno, std::generic_category(), "epoll_create1 failed");
  }
  Control(set_.get(), EPOLL_CTL_ADD, stop_.fd(), EPOLLIN, KeyOf(stop_.fd(), 0));
  Control(set_.get(), EPOLL_CTL_ADD, reload_fd_.get(), EPOLLIN, KeyOf(reload_fd_.get(), 0));
}

void PollLoop::Arm(int fd, std::uint32_t events, std::uint64_t open, bool known) {
  epoll_event event{};
  event.events = events | EPOLLONESHOT;
  event.data.u64 = KeyOf(fd, open);
  // A new open of a number may still be the same file (an owner that could
  // not tell whether it changed), and a known one may be a file the set lost.
  const int first = known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
  if (::epoll_ctl(set_.get(), first, fd, &event) == 0) {
    return;
  }
  if (errno == (known ? ENOENT : EEXIST) &&
      ::epoll_ctl(set_.get(), known ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &event) == 0) {
    return;
  }
  throw std::system_error(errno, std::generic_category(), "epoll_ctl failed");
}

void PollLoop::Update(const std::vector<Watch>& watches) {
  ++wait_;
  for (std::size_t i = 0; i < watches.size(); ++i) {
    const Watch& watch = watches[i];
    const auto fd = static_cast<std::size_t>(watch.fd);
    if (fd >= members_.size()) {
      members_.resize(fd + 1);
    }
    Member& member = members_[fd];
    const std::uint32_t events = watch.writable ? EPOLLOUT : EPOLLIN;
    if (member.open != watch.open || member.events != events || !member.armed) {
      if (member.open == 0) {
        ++in_set_;
      }
      Arm(watch.fd, events, watch.open, member.open == watch.open);
      member.open = watch.open;
      member.events = events;
      member.armed = true;
    }
    member.wait = wait_;
    member.watch = i;
  }
  if (events_.size() < in_set_ + 2) {
    events_.resize(in_set_ + 2);
  }
}

PollLoop::Member* PollLoop::MemberOf(std::uint64_t key) {
  const auto fd = static_cast<std::uint32_t>(key);
  if (fd >= members_.size() || members_[fd].open == 0 ||
      KeyOf(static_cast<int>(fd), members_[fd].open) != key) {
    return nullptr;
  }
  return &members_[fd];
}

int PollLoop::Wait(const timespec* timeout) {
  const int capacity = static_cast<int>(events_.size());
  if (!without_pwait2_) {
    const int count = ::epoll_pwait2(set_.get(), events_.data(), capacity, timeout, nullptr);
    if (count >= 0 || errno != ENOSYS) {
      return count;
    }
    without_pwait2_ = true;
  }
  // Kernels before 5.11 and qemu's user mode: ppoll keeps the nanoseconds.
  pollfd set{set_.get(), POLLIN, 0};
  const int ready = ::ppoll(&set, 1, timeout, nullptr);
  return ready <= 0 ? ready : ::epoll_wait(set_.get(), events_.data(), capacity, 0);
}

PollLoop::Wake PollLoop::WaitOnce(const std::vector<Watch>& watches,
                                  std::optional<Clock::time_point> deadline) {
  stop_.TakeOver();
  if (const auto pet = notifier_.NextDeadline(); pet && (!deadline || *pet < *deadline)) {
    deadline = pet;
  }
  Update(watches);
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
  const int got = Wait(deadline ? &timeout : nullptr);
  if (got < 0) {
    if (errno == EINTR) {
      return Wake::kReady;
    }
    throw std::system_error(errno, std::generic_category(), "epoll_pwait2 failed");
  }
  const auto count = static_cast<std::size_t>(got);
  const std::uint64_t stop_key = KeyOf(stop_.fd(), 0);
  const std::uint64_t reload_key = KeyOf(reload_fd_.get(), 0);
  bool stop = false;
  bool reload = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t key = events_[i].data.u64;
    stop = stop || key == stop_key;
    reload = reload || key == reload_key;
    // The kernel disarmed it: the next wait that watches it arms it again,
    // whether or not this one hands on its event.
    if (Member* member = MemberOf(key)) {
      member->armed = false;
    }
  }
  // One signal a wait, a stop before a reload.
  if (stop && serial::TakeSignal(stop_.fd()).signal != 0) {
    return Wake::kStop;
  }
  if (reload) {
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
  for (std::size_t i = 0; i < count; ++i) {
    // One no longer watched came before it was armed again: nothing to do.
    const Member* member = MemberOf(events_[i].data.u64);
    if (member != nullptr && member->wait == wait_) {
      watches[member->watch].on_ready(now, (events_[i].events & (EPOLLHUP | EPOLLERR)) != 0);
    }
  }
  return Wake::kReady;
}

}  // namespace runner
