#include "serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

struct BaudCode {
  unsigned baud;
  speed_t code;
};

constexpr BaudCode kBauds[] = {{1200, B1200},   {2400, B2400},    {4800, B4800},
                               {9600, B9600},   {19200, B19200},  {38400, B38400},
                               {57600, B57600}, {115200, B115200}};

speed_t BaudCodeOf(unsigned baud) {
  for (const BaudCode& entry : kBauds) {
    if (entry.baud == baud) {
      return entry.code;
    }
  }
  throw std::invalid_argument("unsupported baud rate " + std::to_string(baud));
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path);
}

void Configure(int fd, const PortSettings& settings) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    Fail("cannot read line settings of", settings.path);
  }
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8;
  if (settings.parity != Parity::kNone) {
    tio.c_cflag |= PARENB;
    tio.c_iflag |= INPCK;
  }
  if (settings.parity == Parity::kOdd) {
    tio.c_cflag |= PARODD;
  }
  if (settings.stop_bits == 2) {
    tio.c_cflag |= CSTOPB;
  }
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = BaudCodeOf(settings.baud);
  if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
      tcsetattr(fd, TCSANOW, &tio) != 0) {
    Fail("cannot configure", settings.path);
  }
  tcflush(fd, TCIOFLUSH);
}

}  // namespace

bool IsSupportedBaud(unsigned baud) {
  for (const BaudCode& entry : kBauds) {
    if (entry.baud == baud) {
      return true;
    }
  }
  return false;
}

SerialPort::SerialPort(const PortSettings& settings) : path_(settings.path) {
  fd_ = ::open(settings.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    Fail("cannot open", settings.path);
  }
  try {
    // flock keeps out other hosts that also lock; TIOCEXCL keeps out everyone
    // else but root.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      Fail(errno == EWOULDBLOCK ? "already in use:" : "cannot lock", settings.path);
    }
    if (isatty(fd_) == 0) {
      Fail("not a serial port:", settings.path);
    }
    ioctl(fd_, TIOCEXCL);
    Configure(fd_, settings);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

SerialPort::~SerialPort() { ::close(fd_); }

std::size_t SerialPort::Read(std::uint8_t* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, capacity);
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

void SerialPort::Write(const std::uint8_t* data, std::size_t length) {
  while (length > 0) {
    const ssize_t put = ::write(fd_, data, length);
    if (put > 0) {
      data += put;
      length -= static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd_, POLLOUT, 0};
      ::poll(&writable, 1, 100);
      continue;
    }
    Fail("cannot write to", path_);
  }
}
