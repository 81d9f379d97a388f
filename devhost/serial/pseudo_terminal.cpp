/*
 * Opens a pseudo-terminal pair and sets its terminal end up with the same ConfigureTerminal that
 * real ports use.
 */
#include "pseudo_terminal.h"

#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "terminal.h"

namespace serial {

PseudoTerminal OpenPseudoTerminal(const LineFormat& format) {
  int controller = -1;
  int terminal = -1;
  if (openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "openpty");
  }
  // Both descriptors get their owners before anything below can throw, so a failure closes them.
  PseudoTerminal pair{FileDescriptor(controller), FileDescriptor(terminal), {}};
  const char* path = ttyname(terminal);
  if (path == nullptr) {
    throw std::system_error(errno, std::generic_category(), "ttyname");
  }
  // Copied at once, because ttyname may reuse its buffer on the next call.
  pair.terminal_path = path;
  ConfigureTerminal(terminal, format, pair.terminal_path);
  return pair;
}

}  // namespace serial
