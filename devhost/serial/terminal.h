#pragma once

#include <termios.h>

#include <string>

#include "line_format.h"

namespace serial {

// `current` turned into raw 8-bit characters in `format`: parity generated and
// checked, no flow control, no modem lines, reads that return what is waiting
// without a minimum count. Throws std::invalid_argument for an unsupported rate.
termios LineTermios(const termios& current, const LineFormat& format);

// Sets an open terminal to LineTermios and drops what is queued either way.
// Throws std::invalid_argument for an unsupported rate or for parity on a
// pseudo-terminal (which has none), std::system_error naming `path` when the
// terminal refuses.
void ConfigureTerminal(int fd, const LineFormat& format, const std::string& path);

// True if `fd` is the terminal end of a pseudo-terminal, where no line
// settings reach a wire.
bool IsPseudoTerminal(int fd);

}  // namespace serial
