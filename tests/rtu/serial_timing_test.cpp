/*
 * Checks the length of one character and of the silence between frames against a table that pairs
 * a line format with both expected times in nanoseconds.
 */
#include "serial_timing.h"

#include <gtest/gtest.h>

namespace {

using Parity = rtu::SerialFormat::Parity;
using std::chrono::nanoseconds;

struct TimingCase {
  rtu::SerialFormat format;
  nanoseconds character;
  // Up to 19200 baud this comes from the exact bit count, not from the rounded character: 35 bits
  // at 9600 baud last 3,645,833.3 ns, which gives 3,645,834, while 3.5 times 1,041,667 would round
  // up to 3,645,835.
  nanoseconds silence;
};

// Times round up to the next nanosecond so the silence is never short.
const TimingCase kTimingCases[] = {
    {{9600, Parity::kNone, 1}, nanoseconds(1'041'667), nanoseconds(3'645'834)},  // 10 bits
    {{9600, Parity::kEven, 1}, nanoseconds(1'145'834), nanoseconds(4'010'417)},  // 11 bits
    {{9600, Parity::kNone, 2}, nanoseconds(1'145'834), nanoseconds(4'010'417)},  // 11 bits
    {{9600, Parity::kOdd, 2}, nanoseconds(1'250'000), nanoseconds(4'375'000)},   // 12 bits
    {{19200, Parity::kNone, 1}, nanoseconds(520'834), nanoseconds(1'822'917)},   // still 3.5 chars
    {{38400, Parity::kNone, 1}, nanoseconds(260'417), nanoseconds(1'750'000)},   // fixed
    {{115200, Parity::kEven, 1}, nanoseconds(95'487), nanoseconds(1'750'000)},   // fixed
};

TEST(SerialTiming, CharacterTimeAndSilenceFollowTheFormat) {
  for (const TimingCase& test : kTimingCases) {
    // Names the row in a failure, since the same two checks run for the whole table.
    SCOPED_TRACE(testing::Message()
                 << test.format.baud << " baud, " << static_cast<int>(test.format.parity)
                 << " parity, " << test.format.stop_bits << " stop");
    EXPECT_EQ(rtu::CharacterTime(test.format), test.character);
    EXPECT_EQ(rtu::InterFrameSilence(test.format), test.silence);
  }
}

}  // namespace
