/*
 * Checks character time, inter-frame silence and whole-transfer time against tables of exact
 * nanosecond values. One table drives the per-character and silence checks, the other the
 * transfers, and both loops label a failing row through Describe.
 */
#include "serial/line_timing.h"

#include <gtest/gtest.h>

namespace {

using serial::LineFormat;
using serial::Parity;
using std::chrono::nanoseconds;

// A character is a start bit, eight data bits, a parity bit unless parity is none, and the stop
// bits. 9600 baud with even parity and one stop bit makes 11 bits, or 1,145,833.3 ns, kept as
// 1,145,834. The silence is rounded from its own exact value and not from the rounded character:
// 38.5 bits are 4,010,416.7 ns, kept as 4,010,417, where 3.5 times 1,145,834 would give 4,010,419.
struct TimingCase {
  LineFormat format;
  nanoseconds character;
  nanoseconds silence;
};

// Every supported rate with 10 and 11 bits a character, and 12 bits at a few.
// Times round up to the next nanosecond so that a wait is never short; above
// 19200 baud the silence is a fixed 1.75 ms.
const TimingCase kTimingCases[] = {
    {{1200, Parity::kNone, 1}, nanoseconds(8'333'334), nanoseconds(29'166'667)},
    {{1200, Parity::kEven, 1}, nanoseconds(9'166'667), nanoseconds(32'083'334)},
    {{2400, Parity::kNone, 1}, nanoseconds(4'166'667), nanoseconds(14'583'334)},
    {{2400, Parity::kOdd, 1}, nanoseconds(4'583'334), nanoseconds(16'041'667)},
    {{4800, Parity::kNone, 1}, nanoseconds(2'083'334), nanoseconds(7'291'667)},
    {{4800, Parity::kNone, 2}, nanoseconds(2'291'667), nanoseconds(8'020'834)},
    {{9600, Parity::kNone, 1}, nanoseconds(1'041'667), nanoseconds(3'645'834)},
    {{9600, Parity::kEven, 1}, nanoseconds(1'145'834), nanoseconds(4'010'417)},
    {{9600, Parity::kNone, 2}, nanoseconds(1'145'834), nanoseconds(4'010'417)},
    {{9600, Parity::kOdd, 2}, nanoseconds(1'250'000), nanoseconds(4'375'000)},
    {{19200, Parity::kNone, 1}, nanoseconds(520'834), nanoseconds(1'822'917)},  // still 3.5 chars
    {{19200, Parity::kEven, 1}, nanoseconds(572'917), nanoseconds(2'005'209)},
    {{19200, Parity::kOdd, 2}, nanoseconds(625'000), nanoseconds(2'187'500)},
    {{38400, Parity::kNone, 1}, nanoseconds(260'417), nanoseconds(1'750'000)},  // fixed from here
    {{38400, Parity::kEven, 2}, nanoseconds(312'500), nanoseconds(1'750'000)},
    {{57600, Parity::kNone, 1}, nanoseconds(173'612), nanoseconds(1'750'000)},
    {{57600, Parity::kEven, 1}, nanoseconds(190'973), nanoseconds(1'750'000)},
    {{115200, Parity::kNone, 1}, nanoseconds(86'806), nanoseconds(1'750'000)},
    {{115200, Parity::kEven, 1}, nanoseconds(95'487), nanoseconds(1'750'000)},
    {{230400, Parity::kNone, 1}, nanoseconds(43'403), nanoseconds(1'750'000)},
    {{230400, Parity::kOdd, 1}, nanoseconds(47'744), nanoseconds(1'750'000)},
    {{460800, Parity::kNone, 1}, nanoseconds(21'702), nanoseconds(1'750'000)},
    {{460800, Parity::kNone, 2}, nanoseconds(23'872), nanoseconds(1'750'000)},
    {{921600, Parity::kNone, 1}, nanoseconds(10'851), nanoseconds(1'750'000)},
    {{921600, Parity::kEven, 2}, nanoseconds(13'021), nanoseconds(1'750'000)},
};

// The numeric value of the parity picks its letter, so the array must keep the order of the
// enumerators none, even, odd. The format {9600, kEven, 1} reads "9600 8E1".
std::string Describe(const LineFormat& format) {
  const char* parity[] = {"N", "E", "O"};
  return std::to_string(format.baud) + " 8" + parity[static_cast<int>(format.parity)] +
         std::to_string(format.stop_bits);
}

TEST(LineTiming, CharacterTimeAndSilenceAtEverySupportedRate) {
  // The expectations do not stop the loop, so one run shows each row that is off, named by its
  // trace.
  for (const TimingCase& test : kTimingCases) {
    SCOPED_TRACE(Describe(test.format));
    EXPECT_EQ(serial::CharacterTime(test.format), test.character);
    EXPECT_EQ(serial::InterFrameSilence(test.format), test.silence);
  }
}

// The time is all bits of the transfer over the baud rate, rounded up at the end: 13 characters of
// 11 bits at 1200 baud are 143 bits, or 119,166,666.7 ns, kept as 119,166,667.
struct TransferCase {
  LineFormat format;
  std::size_t characters;
  nanoseconds time;
};

// A long frame is rounded once, not once per character: 147 characters at
// 9600 8N1 take exactly 153.125 ms, where 147 rounded character times would
// be 49 ns longer.
const TransferCase kTransferCases[] = {
    {{9600, Parity::kNone, 1}, 147, nanoseconds(153'125'000)},
    {{9600, Parity::kEven, 1}, 15, nanoseconds(17'187'500)},
    {{19200, Parity::kOdd, 2}, 111, nanoseconds(69'375'000)},
    {{1200, Parity::kNone, 2}, 13, nanoseconds(119'166'667)},
    {{9600, Parity::kNone, 1}, 0, nanoseconds(0)},
};

// The row with no characters must give exactly zero, so rounding up may not add a nanosecond to a
// time that is already whole.
TEST(LineTiming, TransferTimeOfAFrameRoundsOnce) {
  for (const TransferCase& test : kTransferCases) {
    SCOPED_TRACE(Describe(test.format) + ", " + std::to_string(test.characters) + " characters");
    EXPECT_EQ(serial::TransferTime(test.format, test.characters), test.time);
  }
}

}  // namespace
