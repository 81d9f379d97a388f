/*
 * Puts a terminal into raw mode at a given line format. LineTermios only computes the settings,
 * and ConfigureTerminal reads the current ones, applies the result and flushes the queues. Low
 * latency is a separate request whose refusal is reported by a return value, not an exception.
 */
#include "terminal.h"

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "baud_table.h"

namespace serial {
namespace {

// The device numbers of the terminal ends of Unix 98 pseudo-terminals.
constexpr unsigned kFirstPtyMajor = 136;
constexpr unsigned kLastPtyMajor = 143;

// Reads errno, so it must be called before anything else can change it.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path);
}

}  // namespace

termios LineTermios(const termios& current, const LineFormat& format) {
  const std::optional<speed_t> speed = SpeedCode(format.baud);
  if (!speed) {
    throw std::invalid_argument("unsupported baud rate " + std::to_string(format.baud));
  }
  termios tio = current;
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  // Cleared first, so that nothing of the terminal's earlier format survives. CSIZE is a mask over
  // several bits, which must be zero before CS8 is set.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8;
  // cfmakeraw leaves these two flags as they were.
  tio.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXOFF);
  if (format.parity != Parity::kNone) {
    tio.c_cflag |= PARENB;
    tio.c_iflag |= INPCK;
  }
  // PARODD only selects the kind of parity; PARENB above turns it on.
  if (format.parity == Parity::kOdd) {
    tio.c_cflag |= PARODD;
  }
  if (format.stop_bits == 2) {
    tio.c_cflag |= CSTOPB;
  }
  // Readers wait in poll, so a read takes what is there and never blocks for more.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, *speed);
  cfsetospeed(&tio, *speed);
  return tio;
}

void ConfigureTerminal(int fd, const LineFormat& format, const std::string& path) {
  termios current{};
  if (tcgetattr(fd, &current) != 0) {
    Fail("cannot read line settings of", path);
  }
  const termios tio = LineTermios(current, format);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    // EINVAL alone does not tell which setting was refused, so the parity message is kept for a
    // pseudo-terminal asked for parity.
    if (errno == EINVAL && format.parity != Parity::kNone && IsPseudoTerminal(fd)) {
      throw std::invalid_argument(
          path + ": a pseudo-terminal has no parity: use --parity none with the simulator");
    }
    Fail("cannot configure", path);
  }
  // After the change, so that bytes received under the old settings are not taken for a reply.
  tcflush(fd, TCIOFLUSH);
}

bool AskForLowLatency(int fd) {
  serial_struct settings{};
  if (ioctl(fd, TIOCGSERIAL, &settings) != 0) {
    return false;
  }
  constexpr int kLowLatency = static_cast<int>(ASYNC_LOW_LATENCY);
  if ((settings.flags & kLowLatency) != 0) {
    return true;
  }
  // The other fields go back as TIOCGSERIAL returned them.
  settings.flags |= kLowLatency;
  return ioctl(fd, TIOCSSERIAL, &settings) == 0;
}

bool IsPseudoTerminal(int fd) {
  struct stat info {};
  // st_rdev holds a device number only for device files.
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
    return false;
  }
  return major(info.st_rdev) >= kFirstPtyMajor && major(info.st_rdev) <= kLastPtyMajor;
}

}  // namespace serial
