/*
 * Binds a datagram socket under a name of its own and hands out its messages one at a time. The
 * constructor chooses the name and binds, Receive polls before it reads, and the destructor closes
 * the descriptor and removes any socket file.
 */
#include "notify_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "temp_dir.h"

NotifySocket::NotifySocket(bool abstract) {
  static std::atomic<int> count{0};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (abstract) {
    name_ = "@igntc-test-notify-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  } else {
    path_ = TempPath("notify-" + std::to_string(++count));
    name_ = path_;
  }
  // Equality is refused too, which leaves a path room for its closing zero; the zeroed address
  // supplies that byte.
  if (name_.size() >= sizeof address.sun_path) {
    throw std::runtime_error("notify socket name too long: " + name_);
  }
  std::memcpy(address.sun_path, name_.data(), name_.size());
  // The '@' was copied with the name; a leading zero byte is what marks the address as abstract.
  if (abstract) {
    address.sun_path[0] = '\0';
  }
  // Every byte counted belongs to an abstract name, so no terminator is included; a path includes
  // its own, so "/tmp/a" counts 7.
  const auto length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name_.size() + (abstract ? 0 : 1));
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    throw std::runtime_error("cannot bind the notify socket " + name_ + ": " +
                             std::strerror(errno));
  }
}

NotifySocket::~NotifySocket() {
  close(fd_);
  if (!path_.empty()) {
    unlink(path_.c_str());
  }
}

std::optional<std::string> NotifySocket::Receive(std::chrono::milliseconds wait) {
  pollfd ready{fd_, POLLIN, 0};
  // Zero means the wait ran out and a negative result an error; the caller sees nullopt for both.
  if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) {
    return std::nullopt;
  }
  char buffer[4096];
  const ssize_t length = recv(fd_, buffer, sizeof buffer, 0);
  if (length < 0) {
    return std::nullopt;
  }
  return std::string(buffer, static_cast<std::size_t>(length));
}
