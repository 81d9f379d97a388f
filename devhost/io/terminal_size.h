#pragma once

#include <optional>

#include "file_descriptor.h"

namespace serial {

struct TerminalSize {
  unsigned rows = 24;
  unsigned columns = 80;
};

// The size of the terminal fd writes to (TIOCGWINSZ), or nothing when fd is
// no terminal or the terminal gives no size.
std::optional<TerminalSize> TerminalSizeOf(int fd);

// Changes of the terminal's size: SIGWINCH blocked in the calling thread and
// the threads it starts later, and taken through a descriptor that turns
// readable when one arrives. Make it before starting threads.
class WindowChanges {
 public:
  WindowChanges();  // throws std::system_error

  int fd() const { return fd_.get(); }
  // Takes what arrived, so the descriptor waits for the next change.
  void Take();

 private:
  FileDescriptor fd_;
};

}  // namespace serial
