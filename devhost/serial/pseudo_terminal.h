#pragma once

#include <string>

#include "io/file_descriptor.h"
#include "line_format.h"

namespace serial {

// Both ends of a pseudo-terminal.
struct PseudoTerminal {
  FileDescriptor controller;  // the multiplexer end
  FileDescriptor terminal;    // the /dev/pts end, configured as a serial line
  std::string terminal_path;
};

// Opens a pair and configures its terminal end; throws std::system_error.
PseudoTerminal OpenPseudoTerminal(const LineFormat& format = {});

}  // namespace serial
