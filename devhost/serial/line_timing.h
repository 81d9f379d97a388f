#pragma once

#include <chrono>
#include <cstddef>

#include "line_format.h"

// Times on a line, rounded up to the next nanosecond so that a wait built on
// them is never short.
namespace serial {

// Time to send `characters` characters back to back; each is a start bit, 8
// data bits, the parity bit if any and the stop bits.
std::chrono::nanoseconds TransferTime(const LineFormat& format, std::size_t characters);

// Time to send one character.
std::chrono::nanoseconds CharacterTime(const LineFormat& format);

// The silence that ends an RTU frame: 3.5 character times, a fixed 1.75 ms
// above 19200 baud.
std::chrono::nanoseconds InterFrameSilence(const LineFormat& format);

}  // namespace serial
