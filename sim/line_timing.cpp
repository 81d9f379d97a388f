/*
 * Computes serial transfer times in whole nanoseconds, counting in half characters so that 3.5
 * characters stay an integer.
 */
#include "line_timing.h"

#include <cstdint>

namespace igntc_sim {

int BitsPerCharacter(const LineSettings& line) {
  return 1 + 8 + (line.parity == Parity::kNone ? 0 : 1) + line.stop_bits;
}

std::chrono::nanoseconds HalfCharactersTime(const LineSettings& line, std::size_t half_characters) {
  const auto bits = static_cast<std::int64_t>(BitsPerCharacter(line)) *
                    static_cast<std::int64_t>(half_characters);
  // At 9600 baud, 8N1, 7 half characters give 70 * 1e9 / 19200 = 3645833 ns; multiplying before
  // dividing keeps the precision.
  return std::chrono::nanoseconds(bits * 1'000'000'000 / (2 * std::int64_t{line.baud}));
}

std::chrono::nanoseconds InterFrameGap(const LineSettings& line) {
  return HalfCharactersTime(line, 7);
}

std::chrono::nanoseconds ReplyHold(const LineSettings& line, std::size_t request_bytes,
                                   std::size_t reply_bytes) {
  return HalfCharactersTime(line, 2 * request_bytes + 7 + 2 * reply_bytes);
}

}  // namespace igntc_sim
