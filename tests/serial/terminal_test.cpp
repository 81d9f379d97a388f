// The termios set-up, read back from a pseudo-terminal.
#include "serial/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>

#include <cstdlib>
#include <stdexcept>

#include "serial/pseudo_terminal.h"

namespace {

using serial::LineFormat;
using serial::Parity;

termios Settings(int fd) {
  termios tio{};
  EXPECT_EQ(tcgetattr(fd, &tio), 0);
  return tio;
}

// True only if all the bits are set: CLOCAL without CREAD is not enough. To check that flags are
// absent, test the plain & instead, since a negated Has would pass with some of them still set.
bool Has(tcflag_t flags, tcflag_t bits) { return (flags & bits) == bits; }

// The flags expected for a format. Without parity, odd is false as well, so PARODD has to be
// cleared and not merely left unused.
struct FormatCase {
  LineFormat format;
  bool parity;
  bool odd;
  bool two_stop_bits;
};

const FormatCase kFormatCases[] = {
    {{9600, Parity::kNone, 1}, false, false, false},
    {{19200, Parity::kEven, 1}, true, false, false},
    {{38400, Parity::kOdd, 1}, true, true, false},
    {{1200, Parity::kNone, 2}, false, false, true},
    {{115200, Parity::kOdd, 2}, true, true, true},
};

// A terminal left in any state by an earlier user: every flag set.
termios Dirty() {
  // Starting from all ones, a flag the set-up forgets to clear stays visible; from zeros it would
  // go unnoticed. The 0xFF control characters show in the same way whether VMIN and VTIME are
  // really written.
  termios tio{};
  tio.c_iflag = ~tcflag_t{0};
  tio.c_oflag = ~tcflag_t{0};
  tio.c_cflag = ~tcflag_t{0};
  tio.c_lflag = ~tcflag_t{0};
  for (cc_t& c : tio.c_cc) {
    c = 0xFF;
  }
  return tio;
}

// Serves both the computed settings and those read back from a pseudo-terminal. It leaves PARENB
// out because the driver clears that bit; the test that never goes through a driver checks it
// separately.
void ExpectLine(const termios& tio, const FormatCase& test) {
  // The character size is a field and not a single flag, so the whole CSIZE mask is compared.
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(Has(tio.c_cflag, CLOCAL | CREAD));
  EXPECT_FALSE(tio.c_cflag & CRTSCTS);
  EXPECT_EQ((tio.c_iflag & INPCK) != 0, test.parity) << "received parity is checked";
  EXPECT_EQ((tio.c_cflag & PARODD) != 0, test.odd);
  EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, test.two_stop_bits);
  EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP | PARMRK));
  EXPECT_FALSE(tio.c_oflag & OPOST);
  EXPECT_EQ(tio.c_cc[VMIN], 0) << "a read returns what is waiting";
  // With VMIN and VTIME both zero, a non-canonical read returns at once even when no byte has
  // come.
  EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST(Terminal, MakesRawEightBitCharactersInTheFormatFromAnyState) {
  for (const FormatCase& test : kFormatCases) {
    SCOPED_TRACE(test.format.baud);
    const termios tio = serial::LineTermios(Dirty(), test.format);
    ExpectLine(tio, test);
    EXPECT_EQ((tio.c_cflag & PARENB) != 0, test.parity);
  }
}

// A pseudo-terminal keeps what it is set to, but for PARENB: its driver clears that.
TEST(Terminal, ConfiguresTheTerminalReadBack) {
  serial::PseudoTerminal pty = serial::OpenPseudoTerminal();
  // The terminal is not reset between cases, so each format has to undo the one before: 1200 baud
  // without parity follows 38400 with odd parity and must lose INPCK and PARODD.
  for (const FormatCase& test : kFormatCases) {
    SCOPED_TRACE(test.format.baud);
    serial::ConfigureTerminal(pty.terminal.get(), test.format, pty.terminal_path);
    ExpectLine(Settings(pty.terminal.get()), test);
  }
}

TEST(Terminal, SetsEverySupportedRateAndRefusesOthers) {
  // The speed calls work with termios codes, which need not equal the rate in baud, so each rate
  // is paired with its constant.
  const struct {
    unsigned baud;
    speed_t code;
  } kRates[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                {230400, B230400}, {460800, B460800}, {921600, B921600}};
  serial::PseudoTerminal pty = serial::OpenPseudoTerminal();
  // qemu-user translates terminal rates only up to 460800 baud.
  const bool emulated = std::getenv("QEMU_LD_PREFIX") != nullptr;
  for (const auto& rate : kRates) {
    if (emulated && rate.baud > 460800) {
      continue;
    }
    serial::ConfigureTerminal(pty.terminal.get(), {rate.baud, Parity::kNone, 1}, "pty");
    const termios tio = Settings(pty.terminal.get());
    EXPECT_EQ(cfgetospeed(&tio), rate.code) << rate.baud;
    EXPECT_EQ(cfgetispeed(&tio), rate.code) << rate.baud;
  }
  EXPECT_THROW(serial::ConfigureTerminal(pty.terminal.get(), {14400, Parity::kNone, 1}, "pty"),
               std::invalid_argument);
}

TEST(Terminal, PseudoTerminalEndIsConfiguredAsTheLine) {
  const serial::PseudoTerminal pty = serial::OpenPseudoTerminal({19200, Parity::kEven, 2});
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(pty.terminal_path.rfind("/dev/pts/", 0), 0U) << pty.terminal_path;
  const termios tio = Settings(pty.terminal.get());
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_TRUE(Has(tio.c_cflag, CSTOPB));
  // INPCK stands in for parity here, as PARENB does not survive on a pseudo-terminal.
  EXPECT_TRUE(Has(tio.c_iflag, INPCK));
}

TEST(Terminal, TellsAPseudoTerminalFromOtherFiles) {
  const serial::PseudoTerminal pty = serial::OpenPseudoTerminal();
  EXPECT_TRUE(serial::IsPseudoTerminal(pty.terminal.get()));
  // The controller belongs to the same pair and still does not count; only the terminal end does.
  // An invalid descriptor, below, gives false too.
  EXPECT_FALSE(serial::IsPseudoTerminal(pty.controller.get())) << "the multiplexer end";
  const serial::FileDescriptor null(open("/dev/null", O_RDWR | O_CLOEXEC));
  EXPECT_FALSE(serial::IsPseudoTerminal(null.get()));
  EXPECT_FALSE(serial::IsPseudoTerminal(-1));
}

}  // namespace
