#pragma once

#include <chrono>
#include <cstddef>

#include "sim_options.h"

// Transfer times on a serial line.
namespace igntc_sim {

// 1 start bit, 8 data bits, the parity bit if any, the stop bits.
int BitsPerCharacter(const LineSettings& line);

// Time of `half_characters` / 2 characters on the line.
std::chrono::nanoseconds HalfCharactersTime(const LineSettings& line, std::size_t half_characters);

// The silence that ends an RTU frame: 3.5 characters.
std::chrono::nanoseconds InterFrameGap(const LineSettings& line);

// From the moment a request arrives until its reply is through on a real line:
// the request's transfer, a 3.5-character turnaround and the reply's transfer.
std::chrono::nanoseconds ReplyHold(const LineSettings& line, std::size_t request_bytes,
                                   std::size_t reply_bytes);

}  // namespace igntc_sim
