/*
 * Asks a terminal for its size by ioctl and takes SIGWINCH from a signalfd, so an event loop
 * learns when to ask again.
 */
#include "terminal_size.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "stop_signals.h"

namespace serial {

std::optional<TerminalSize> TerminalSizeOf(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_row, size.ws_col};
}

// The same blocked signal and descriptor as the stop signals'.
WindowChanges::WindowChanges() : fd_(WatchStopSignals({SIGWINCH})) {}

void WindowChanges::Take() {
  signalfd_siginfo info;
  // The descriptor is non-blocking, so this ends once nothing is left to read.
  while (::read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
  }
}

}  // namespace serial
