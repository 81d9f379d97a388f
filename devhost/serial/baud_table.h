#pragma once

#include <termios.h>

#include <optional>

// The rates a port can be set to, with their termios codes. Private to this library.
namespace serial {

struct BaudCode {
  unsigned baud;
  speed_t code;
};

inline constexpr BaudCode kBaudTable[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

inline std::optional<speed_t> SpeedCode(unsigned baud) {
  for (const BaudCode& entry : kBaudTable) {
    if (entry.baud == baud) {
      return entry.code;
    }
  }
  return std::nullopt;
}

}  // namespace serial
