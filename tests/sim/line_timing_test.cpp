// Character and frame times of the line model.
#include <gtest/gtest.h>

#include "line_timing.h"

namespace {

using igntc_sim::LineSettings;
using igntc_sim::Parity;

struct TimingCase {
  LineSettings line;
  // Start bit, eight data bits, a parity bit if used, and the stop bits: odd parity with two stops
  // gives 1 + 8 + 1 + 2 = 12.
  int bits_per_character;
  std::size_t request_bytes;
  std::size_t reply_bytes;
  // In the first case 8 + 3.5 + 139 = 150.5 characters of 10 bits at 9.6 bits per ms give about
  // 156.8 ms.
  double hold_ms;  // request + 3.5 characters + reply
};

const TimingCase kTimingCases[] = {
    {{9600, Parity::kNone, 1}, 10, 8, 139, 10.0 * 150.5 / 9.6},
    {{9600, Parity::kEven, 1}, 11, 8, 7, 11.0 * 18.5 / 9.6},
    {{19200, Parity::kOdd, 2}, 12, 8, 103, 12.0 * 114.5 / 19.2},
    {{1200, Parity::kNone, 2}, 11, 8, 5, 11.0 * 16.5 / 1.2},
};

double Milliseconds(std::chrono::nanoseconds time) {
  // Converting to a double keeps the fraction of a millisecond, which the 0.001 tolerance needs.
  return std::chrono::duration<double, std::milli>(time).count();
}

TEST(LineTimingTest, HoldsRepliesForBothFramesAndTheTurnaround) {
  for (const TimingCase& c : kTimingCases) {
    EXPECT_EQ(igntc_sim::BitsPerCharacter(c.line), c.bits_per_character);
    EXPECT_NEAR(Milliseconds(igntc_sim::ReplyHold(c.line, c.request_bytes, c.reply_bytes)),
                c.hold_ms, 0.001)
        << c.line.baud << " baud, " << c.reply_bytes << " reply bytes";
    EXPECT_NEAR(Milliseconds(igntc_sim::InterFrameGap(c.line)),
                3.5 * c.bits_per_character * 1000.0 / c.line.baud, 0.001);
  }
}

}  // namespace
