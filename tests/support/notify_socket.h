#pragma once

#include <chrono>
#include <optional>
#include <string>

// A service manager's notify socket for tests: a datagram socket bound to a
// fresh abstract name or to a path, whose messages a test reads.
class NotifySocket {
 public:
  // abstract: a name of its own in the abstract namespace, else a socket
  // file in a directory of its own.
  explicit NotifySocket(bool abstract);
  ~NotifySocket();
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  // As NOTIFY_SOCKET names it: "@name" or the path.
  const std::string& Name() const { return name_; }

  // The next message; none if none comes in time.
  std::optional<std::string> Receive(std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
  std::string name_;
  std::string path_;  // the socket file, empty when abstract
};
