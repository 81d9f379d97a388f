/*
 * Computes character time and frame silence from the character format, in whole nanoseconds.
 * Counting in half bits keeps 3.5 characters an integer until the one rounding division.
 */
#include "serial_timing.h"

#include <cstdint>

namespace rtu {
namespace {

constexpr unsigned kFixedTimingAboveBaud = 19200;
constexpr std::chrono::nanoseconds kFixedSilence = std::chrono::microseconds(1750);

std::int64_t BitsPerCharacter(const SerialFormat& format) {
  const unsigned parity_bits = format.parity == SerialFormat::Parity::kNone ? 0 : 1;
  return 1 + 8 + parity_bits + format.stop_bits;
}

// Rounds up so the silence is never shorter than required.
std::chrono::nanoseconds HalfBitsToTime(std::int64_t half_bits, unsigned baud) {
  const std::int64_t numerator = half_bits * std::int64_t{1'000'000'000};
  const std::int64_t denominator = 2 * std::int64_t{baud};
  return std::chrono::nanoseconds((numerator + denominator - 1) / denominator);
}

}  // namespace

std::chrono::nanoseconds CharacterTime(const SerialFormat& format) {
  return HalfBitsToTime(2 * BitsPerCharacter(format), format.baud);
}

std::chrono::nanoseconds InterFrameSilence(const SerialFormat& format) {
  // Exactly 19200 baud still uses the computed silence.
  if (format.baud > kFixedTimingAboveBaud) {
    return kFixedSilence;
  }
  // Seven half characters: 10 bits at 9600 baud give 70 half bits, or 3645834 ns after rounding
  // up.
  return HalfBitsToTime(7 * BitsPerCharacter(format), format.baud);
}

}  // namespace rtu
