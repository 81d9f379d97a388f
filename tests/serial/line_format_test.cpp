/*
 * Pins down what a line format may hold: the exact set of baud rates and its printed list, the
 * parity names with their letters, and equality over baud, parity and stop bits.
 */
#include "serial/line_format.h"

#include <gtest/gtest.h>

namespace {

TEST(LineFormat, SupportsTheStandardRatesFrom1200To921600) {
  EXPECT_EQ(serial::SupportedBaudList(),
            "1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600");
  for (const unsigned baud : {1200U, 9600U, 19200U, 115200U, 230400U, 921600U}) {
    EXPECT_TRUE(serial::IsSupportedBaud(baud)) << baud;
  }
  // The refused rates include zero, one just off a supported rate (9601) and one between two
  // supported rates (14400), so neither rounding nor a plain range check would pass.
  for (const unsigned baud : {0U, 300U, 9601U, 14400U, 250000U, 1000000U}) {
    EXPECT_FALSE(serial::IsSupportedBaud(baud)) << baud;
  }
}

TEST(LineFormat, ParityIsNamedInLowerCase) {
  EXPECT_EQ(serial::ParityNamed("none"), serial::Parity::kNone);
  EXPECT_EQ(serial::ParityNamed("even"), serial::Parity::kEven);
  EXPECT_EQ(serial::ParityNamed("odd"), serial::Parity::kOdd);
  // Names match exactly: another case, a single letter or an empty string gives no parity at all.
  for (const char* name : {"", "Even", "mark", "space", "n"}) {
    EXPECT_FALSE(serial::ParityNamed(name)) << name;
  }
  EXPECT_EQ(serial::ParityLetter(serial::Parity::kNone), 'N');
  EXPECT_EQ(serial::ParityLetter(serial::Parity::kEven), 'E');
  EXPECT_EQ(serial::ParityLetter(serial::Parity::kOdd), 'O');
}

TEST(LineFormat, FormatsDifferInAnyField) {
  const serial::LineFormat base{19200, serial::Parity::kEven, 1};
  EXPECT_EQ(base, (serial::LineFormat{19200, serial::Parity::kEven, 1}));
  EXPECT_NE(base, (serial::LineFormat{9600, serial::Parity::kEven, 1}));
  EXPECT_NE(base, (serial::LineFormat{19200, serial::Parity::kOdd, 1}));
  EXPECT_NE(base, (serial::LineFormat{19200, serial::Parity::kEven, 2}));
}

}  // namespace
