/*
 * Computes line times in whole nanoseconds with integer arithmetic; every time but the fixed
 * silence goes through HalfCharactersTime.
 */
#include "line_timing.h"

#include <cstdint>

namespace serial {
namespace {

// 19200 itself is still computed: 3.5 characters of 10 bits take 1.822917 ms there.
constexpr unsigned kFixedTimingAboveBaud = 19200;
constexpr std::chrono::nanoseconds kFixedSilence = std::chrono::microseconds(1750);

std::int64_t BitsPerCharacter(const LineFormat& format) {
  const unsigned parity_bits = format.parity == Parity::kNone ? 0 : 1;
  return 1 + 8 + parity_bits + format.stop_bits;
}

// The one rounding of every time here: up.
std::chrono::nanoseconds HalfCharactersTime(const LineFormat& format, std::int64_t halves) {
  const std::int64_t numerator = halves * BitsPerCharacter(format) * std::int64_t{1'000'000'000};
  const std::int64_t denominator = 2 * std::int64_t{format.baud};
  return std::chrono::nanoseconds((numerator + denominator - 1) / denominator);
}

}  // namespace

std::chrono::nanoseconds TransferTime(const LineFormat& format, std::size_t characters) {
  return HalfCharactersTime(format, 2 * static_cast<std::int64_t>(characters));
}

std::chrono::nanoseconds CharacterTime(const LineFormat& format) { return TransferTime(format, 1); }

std::chrono::nanoseconds InterFrameSilence(const LineFormat& format) {
  if (format.baud > kFixedTimingAboveBaud) {
    return kFixedSilence;
  }
  return HalfCharactersTime(format, 7);
}

}  // namespace serial
