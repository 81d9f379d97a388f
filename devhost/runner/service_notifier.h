#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <optional>
#include <string>

#include "io/file_descriptor.h"

namespace runner {

// Tells the service manager how devhost stands, with systemd's notify
// protocol: one datagram a message to the socket named by NOTIFY_SOCKET (a
// path, or an abstract name written with a leading '@'). With a watchdog
// (WATCHDOG_USEC, for this process when WATCHDOG_PID says so) it pets it at
// half its time once devhost is ready. Without a socket it sends nothing.
// Time is passed in.
class ServiceNotifier {
 public:
  using Clock = std::chrono::steady_clock;

  // From systemd's variables, which it then removes so that no child takes
  // them for its own.
  static ServiceNotifier FromEnvironment();

  // socket: as NOTIFY_SOCKET; empty: none. watchdog: WATCHDOG_USEC.
  ServiceNotifier(const std::string& socket, std::optional<std::chrono::microseconds> watchdog);

  // READY=1: the outputs and devices are set up; the watchdog runs from now.
  void Ready(Clock::time_point now);
  // STOPPING=1: a clean stop has begun; no more pets.
  void Stopping();
  // WATCHDOG=1 when half the watchdog's time passed since the last.
  void OnTimer(Clock::time_point now);
  // When OnTimer wants to be called next; none without a watchdog running.
  std::optional<Clock::time_point> NextDeadline() const { return next_pet_; }

 private:
  void Send(const std::string& message);

  serial::FileDescriptor socket_;
  sockaddr_un address_{};
  socklen_t address_length_ = 0;
  std::optional<Clock::duration> pet_every_;
  std::optional<Clock::time_point> next_pet_;
  bool send_failed_ = false;  // said once on standard error
};

}  // namespace runner
