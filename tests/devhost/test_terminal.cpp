/*
 * Plays the far side of a serial line on a pseudo-terminal. The constructor opens the master end,
 * which Send() and Receive() use, and keeps the path of the other end for the line to open.
 */
#include "test_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

constexpr int kWaitMs = 1000;

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TestTerminal::TestTerminal() : fd_(posix_openpt(O_RDWR | O_NOCTTY)) {
  if (fd_ < 0) {
    ThrowErrno("posix_openpt");
  }
  const char* name = grantpt(fd_) == 0 && unlockpt(fd_) == 0 ? ptsname(fd_) : nullptr;
  if (name == nullptr) {
    // Kept before close(), which may change errno.
    const int error = errno;
    ::close(fd_);
    throw std::system_error(error, std::generic_category(), "pseudo-terminal");
  }
  path_ = name;
}

TestTerminal::~TestTerminal() { ::close(fd_); }

void TestTerminal::Send(const std::vector<std::uint8_t>& bytes) {
  if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ThrowErrno("write to the line");
  }
}

std::vector<std::uint8_t> TestTerminal::Receive(std::size_t count) {
  std::vector<std::uint8_t> got;
  pollfd watch{fd_, POLLIN, 0};
  while (got.size() < count && ::poll(&watch, 1, kWaitMs) > 0) {
    std::uint8_t buffer[256];
    // Asks for no more than is still missing, so bytes beyond count stay for the next call.
    const ssize_t read = ::read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
    if (read <= 0) {
      break;
    }
    got.insert(got.end(), buffer, buffer + read);
  }
  return got;
}

bool WaitReadable(const hosting::Line& line) {
  pollfd watch{line.fd(), POLLIN, 0};
  // The descriptor is checked first, as poll() skips a negative one and would wait out the full
  // second.
  return line.fd() >= 0 && ::poll(&watch, 1, kWaitMs) > 0;
}
