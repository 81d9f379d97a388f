#include "serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <system_error>

#include "terminal.h"

namespace serial {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path);
}

// The descriptors of the ports held exclusively, for EndProcess.
std::mutex held_mutex;
std::set<int> held;  // guarded by held_mutex

void Hold(int fd) {
  const std::lock_guard<std::mutex> lock(held_mutex);
  ioctl(fd, TIOCEXCL);
  held.insert(fd);
}

// The flag belongs to the terminal, not to this descriptor: left set, it
// would keep the next opener out while anyone else holds the terminal open.
void GiveUp(int fd) {
  const std::lock_guard<std::mutex> lock(held_mutex);
  ioctl(fd, TIOCNXCL);
  held.erase(fd);
}

}  // namespace

void EndProcess(int status) {
  // The lock is kept to the end, so no port closes (and no descriptor is
  // reused) meanwhile.
  held_mutex.lock();
  for (const int fd : held) {
    ioctl(fd, TIOCNXCL);
  }
  _exit(status);
}

Port::Port(const std::string& path, const LineFormat& format)
    : path_(path), fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  if (!fd_.IsOpen()) {
    Fail("cannot open", path_);
  }
  // flock keeps out other programs that also lock; TIOCEXCL keeps out everyone
  // else but root.
  if (flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    Fail(errno == EWOULDBLOCK ? "already in use:" : "cannot lock", path_);
  }
  if (isatty(fd_.get()) == 0) {
    Fail("not a serial port:", path_);
  }
  ConfigureTerminal(fd_.get(), format, path_);
  AskForLowLatency(fd_.get());
  // Last, so that a port refused above is never left exclusive.
  Hold(fd_.get());
}

Port::~Port() { GiveUp(fd_.get()); }

std::size_t Port::Read(std::uint8_t* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(fd_.get(), buffer, capacity);
    // A raw terminal without a minimum count reads 0 when nothing is waiting;
    // a port that went away shows as POLLHUP or EIO.
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return 0;
    }
    Fail("lost", path_);
  }
}

void Port::Write(const std::uint8_t* data, std::size_t length) {
  while (length > 0) {
    const ssize_t put = ::write(fd_.get(), data, length);
    if (put > 0) {
      data += put;
      length -= static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd_.get(), POLLOUT, 0};
      ::poll(&writable, 1, 100);
      continue;
    }
    Fail("cannot write to", path_);
  }
}

}  // namespace serial
