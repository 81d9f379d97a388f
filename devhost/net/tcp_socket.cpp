/*
 * Wraps the socket calls for TCP streams and listeners, and turns their failures into
 * std::system_error. A client calls StartConnect, waits until the socket is writable unless
 * connected is already true, then calls FinishConnect. Receive and Send work on the non-blocking
 * stream that TuneStream sets up.
 */
#include "tcp_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace net {
namespace {

// A silent peer is given up after about 35 seconds: 20 quiet ones, then 3 probes 5 seconds apart.
constexpr int kKeepIdleS = 20;     // quiet seconds before the first probe
constexpr int kKeepIntervalS = 5;  // between probes
constexpr int kKeepProbes = 3;     // unanswered probes that end the stream
constexpr int kListenBacklog = 4;  // clients waiting while one is served

[[noreturn]] void Throw(int error, const char* what) {
  throw std::system_error(error, std::generic_category(), what);
}

void SetOption(int fd, int level, int name, int value, const char* what) {
  if (setsockopt(fd, level, name, &value, sizeof value) != 0) {
    Throw(errno, what);
  }
}

}  // namespace

void TuneStream(int fd) {
  serial::SetNonBlocking(fd);
  SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1, "TCP_NODELAY");
  SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1, "SO_KEEPALIVE");
  SetOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleS, "TCP_KEEPIDLE");
  SetOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalS, "TCP_KEEPINTVL");
  SetOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepProbes, "TCP_KEEPCNT");
}

serial::FileDescriptor StartConnect(const Address& address, bool& connected) {
  serial::FileDescriptor socket_fd(
      socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
  if (!socket_fd.IsOpen()) {
    Throw(errno, "socket");
  }
  // Comes before connect, so that connect returns at once with EINPROGRESS instead of blocking
  // until the peer answers.
  TuneStream(socket_fd.get());
  const int result =
      connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length);
  connected = result == 0;
  if (result != 0 && errno != EINPROGRESS) {
    Throw(errno, "connect");
  }
  return socket_fd;
}

void FinishConnect(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  // SO_ERROR holds the result of the connect only once the socket is writable; asked earlier, it
  // reads 0 for an attempt still under way.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    Throw(errno, "connect");
  }
  if (error != 0) {
    Throw(error, "connect");
  }
}

std::size_t Receive(int fd, std::uint8_t* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = recv(fd, buffer, capacity, 0);
    if (got > 0) {
      return static_cast<std::size_t>(got);
    }
    // End of stream, provided capacity is above 0: recv also returns 0 for an empty buffer.
    if (got == 0) {
      throw std::system_error(ECONNRESET, std::generic_category(), "closed by the peer");
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return 0;
    }
    Throw(errno, "read");
  }
}

void Send(int fd, const std::uint8_t* data, std::size_t length) {
  while (length > 0) {
    // Without MSG_NOSIGNAL, writing to a broken stream raises SIGPIPE, which ends the process by
    // default.
    const ssize_t put = send(fd, data, length, MSG_NOSIGNAL);
    if (put > 0) {
      data += put;
      length -= static_cast<std::size_t>(put);
    } else if (put < 0 && errno != EINTR) {
      // A full buffer is an error here, not a reason to wait. Part of the message may already be
      // queued, so after a throw the stream can no longer carry whole messages.
      Throw(errno == EAGAIN || errno == EWOULDBLOCK ? ENOBUFS : errno, "write");
    }
  }
}

serial::FileDescriptor Listen(const Address& address) {
  serial::FileDescriptor socket_fd(
      socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
  if (!socket_fd.IsOpen()) {
    Throw(errno, "socket");
  }
  // Must be set before bind; it lets a restarted program take its port again while old connections
  // linger in TIME_WAIT.
  SetOption(socket_fd.get(), SOL_SOCKET, SO_REUSEADDR, 1, "SO_REUSEADDR");
  if (bind(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) !=
      0) {
    Throw(errno, ("bind " + AddressText(address)).c_str());
  }
  if (listen(socket_fd.get(), kListenBacklog) != 0) {
    Throw(errno, "listen");
  }
  return socket_fd;
}

Address LocalAddress(int fd) {
  Address address;
  // Goes in as the room available and comes back as the address's real size. After a bind to port
  // 0, the result tells which port the system chose.
  address.length = sizeof address.storage;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address.storage), &address.length) != 0) {
    Throw(errno, "getsockname");
  }
  return address;
}

}  // namespace net
