#pragma once

#include <string>

#include "serial/line_format.h"

// A serial line's settings as every program's options give them; each throws
// BadValue with what it wants.
namespace cli {

unsigned BaudValue(const std::string& text);          // a supported rate
serial::Parity ParityValue(const std::string& text);  // none, even or odd
unsigned StopBitsValue(const std::string& text);      // 1 or 2

}  // namespace cli
