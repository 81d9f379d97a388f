#pragma once

#include <string>

namespace view {

// Text as the console may write it to a terminal: control characters
// (C0, DEL, and C1 in UTF-8) and bytes that are no UTF-8 are written as
// \xHH (\u0080 to \u009f for C1), so a name, a port, an error or a device's
// text cannot move the cursor, recolour or retitle the terminal. Every text
// the console shows passes through here.
std::string Printable(const std::string& text);

}  // namespace view
