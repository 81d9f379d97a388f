/*
 * Opens serial ports and pseudo-terminals in raw mode and returns them as owning descriptors,
 * turning failed system calls into std::system_error. One baud table serves the support check, the
 * printed list and the port set-up, so a rate added there reaches all three. OpenSerialPort makes
 * the line raw first, then reads the settings back and lays speed, parity and stop bits over them.
 */
#include "tty.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace igntc_sim {
namespace {

struct BaudConstant {
  int baud;
  speed_t constant;
};
const BaudConstant kBauds[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Reads errno, so call it straight after the failing call, before anything else can overwrite it.
[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void MakeRaw(int fd, const std::string& what) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) {
    ThrowErrno(what);
  }
  cfmakeraw(&settings);
  if (tcsetattr(fd, TCSANOW, &settings) != 0) {
    ThrowErrno(what);
  }
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    // The temporary closes the old descriptor at the end of this block. Without the self check, a
    // self-move would close the descriptor while fd_ still named it.
    FileDescriptor old(fd_);
    fd_ = other.Release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

int FileDescriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool IsSupportedBaud(int baud) {
  for (const BaudConstant& entry : kBauds) {
    if (entry.baud == baud) {
      return true;
    }
  }
  return false;
}

std::string SupportedBaudList() {
  std::string list;
  for (const BaudConstant& entry : kBauds) {
    list += (list.empty() ? "" : ", ") + std::to_string(entry.baud);
  }
  return list;
}

PtyPair OpenPtyPair() {
  int controller = -1;
  int terminal = -1;
  if (openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) {
    ThrowErrno("openpty");
  }
  // Both ends are owned from here on, so a throw below closes them.
  PtyPair pair{FileDescriptor(controller), FileDescriptor(terminal), {}};
  const char* path = ttyname(terminal);
  if (path == nullptr) {
    ThrowErrno("ttyname");
  }
  pair.terminal_path = path;
  MakeRaw(terminal, pair.terminal_path);
  return pair;
}

FileDescriptor OpenSerialPort(const std::string& path, const LineSettings& line) {
  FileDescriptor port(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (port.get() < 0) {
    ThrowErrno(path);
  }
  MakeRaw(port.get(), path);
  termios settings{};
  if (tcgetattr(port.get(), &settings) != 0) {
    ThrowErrno(path);
  }
  for (const BaudConstant& entry : kBauds) {
    if (entry.baud == line.baud) {
      cfsetispeed(&settings, entry.constant);
      cfsetospeed(&settings, entry.constant);
    }
  }
  settings.c_cflag |= CLOCAL | CREAD;
  // cfmakeraw leaves PARODD and CSTOPB as the port's last user set them, so clear them before
  // applying this line's format. Odd parity needs PARENB and PARODD together.
  settings.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CSTOPB);
  if (line.parity != Parity::kNone) {
    settings.c_cflag |= PARENB;
  }
  if (line.parity == Parity::kOdd) {
    settings.c_cflag |= PARODD;
  }
  if (line.stop_bits == 2) {
    settings.c_cflag |= CSTOPB;
  }
  // A blocking read waits for at least one byte, with no timer.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(port.get(), TCSANOW, &settings) != 0) {
    ThrowErrno(path);
  }
  tcflush(port.get(), TCIOFLUSH);
  return port;
}

void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    ThrowErrno("fcntl");
  }
}

}  // namespace igntc_sim
