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

// Asks the terminal's driver to hand on received bytes at once
// (ASYNC_LOW_LATENCY): a USB adapter otherwise holds them for its latency
// timer, 16 ms on the common chips, before each reply. True if the driver
// took it; a driver without serial settings (a pseudo-terminal) refuses, and
// the terminal is left as it was.
bool AskForLowLatency(int fd);

// True if `fd` is the terminal end of a pseudo-terminal, where no line
// settings reach a wire.
bool IsPseudoTerminal(int fd);

}  // namespace serial
