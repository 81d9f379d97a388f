/*
 * Sends short state messages as datagrams on one Unix socket and keeps the time of the next
 * watchdog message. FromEnvironment reads the settings, the constructor turns the socket name into
 * an address once, and Ready, Stopping and OnTimer pass their texts to Send, which does nothing
 * while address_length_ is 0. Ready starts the timer, OnTimer moves it on and Stopping clears it,
 * so OnTimer stays silent before Ready and after Stopping.
 */
#include "service_notifier.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace runner {
namespace {

// The value is copied before unsetenv, which may invalidate getenv's pointer. An unset variable
// and an empty one both give "".
std::string TakeVariable(const char* name) {
  const char* value = std::getenv(name);
  std::string taken = value != nullptr ? value : "";
  unsetenv(name);
  return taken;
}

// A positive number of microseconds, else none.
std::optional<std::chrono::microseconds> ParseMicroseconds(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  // strtoull would wrap a leading minus to a huge number, stops at a unit as in "5s", and reports
  // overflow only through errno.
  if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0 || value == 0) {
    return std::nullopt;
  }
  return std::chrono::microseconds(value);
}

}  // namespace

ServiceNotifier ServiceNotifier::FromEnvironment() {
  const std::string socket = TakeVariable("NOTIFY_SOCKET");
  std::optional<std::chrono::microseconds> watchdog =
      ParseMicroseconds(TakeVariable("WATCHDOG_USEC"));
  const std::string for_pid = TakeVariable("WATCHDOG_PID");
  // An empty WATCHDOG_PID leaves the watchdog on.
  if (!for_pid.empty() && for_pid != std::to_string(getpid())) {
    watchdog.reset();
  }
  return ServiceNotifier(socket, watchdog);
}

ServiceNotifier::ServiceNotifier(const std::string& socket,
                                 std::optional<std::chrono::microseconds> watchdog) {
  const bool abstract = !socket.empty() && socket[0] == '@';
  // The '@' counts as a byte because it becomes the leading NUL. A path needs one byte more for
  // its ending NUL: with Linux's 108-byte sun_path, 107 characters fit, or 108 for an abstract
  // name.
  const bool usable = (abstract || (!socket.empty() && socket[0] == '/')) &&
                      socket.size() <= sizeof address_.sun_path - (abstract ? 0 : 1);
  if (!socket.empty() && !usable) {
    std::fprintf(stderr, "devhost: NOTIFY_SOCKET %s is neither a path nor an abstract name\n",
                 socket.c_str());
  }
  if (!usable) {
    return;
  }
  address_.sun_family = AF_UNIX;
  std::memcpy(address_.sun_path, socket.data(), socket.size());
  if (abstract) {
    address_.sun_path[0] = '\0';
  }
  // An abstract name is its bytes alone; a path ends with its NUL.
  address_length_ =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket.size() + (abstract ? 0 : 1));
  socket_ = serial::FileDescriptor(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (watchdog) {
    pet_every_ = std::chrono::duration_cast<Clock::duration>(*watchdog) / 2;
  }
}

void ServiceNotifier::Ready(Clock::time_point now) {
  Send("READY=1");
  if (pet_every_) {
    next_pet_ = now + *pet_every_;
  }
}

void ServiceNotifier::Stopping() {
  Send("STOPPING=1");
  next_pet_.reset();
}

void ServiceNotifier::OnTimer(Clock::time_point now) {
  if (next_pet_ && now >= *next_pet_) {
    Send("WATCHDOG=1");
    // Counted from now, not from the missed deadline, so a late call sends one message and no
    // burst: with a 15 s step, due at 15 s and called at 17 s, the next is due at 32 s.
    next_pet_ = now + *pet_every_;
  }
}

void ServiceNotifier::Send(const std::string& message) {
  if (address_length_ == 0) {
    return;
  }
  const ssize_t sent = sendto(socket_.get(), message.data(), message.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&address_), address_length_);
  // Later messages are still tried after a failure; only the report is held back.
  if (sent < 0 && !send_failed_) {
    send_failed_ = true;
    std::fprintf(stderr, "devhost: cannot notify the service manager: %s\n", std::strerror(errno));
  }
}

}  // namespace runner
