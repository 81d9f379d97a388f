#pragma once

#include <chrono>

namespace rtu {

// Character format of the line; RTU always carries 8 data bits.
struct SerialFormat {
  enum class Parity { kNone, kEven, kOdd };

  unsigned baud = 9600;           // bits per second
  Parity parity = Parity::kNone;  // a parity bit is sent unless kNone
  unsigned stop_bits = 1;         // 1 or 2
};

// Time to send one character: start bit, 8 data bits, parity bit if any, stop bits.
std::chrono::nanoseconds CharacterTime(const SerialFormat& format);

// Silence required between frames: 3.5 character times, fixed 1.75 ms above 19200 baud.
std::chrono::nanoseconds InterFrameSilence(const SerialFormat& format);

}  // namespace rtu
