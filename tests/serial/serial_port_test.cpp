// The exclusive port on a pseudo-terminal whose other end the test holds.
#include "serial/serial_port.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "serial/pseudo_terminal.h"
#include "serial/terminal.h"

namespace {

// The terminal's exclusive-mode flag, read through the test's own descriptor.
bool Exclusive(int terminal) {
  // A failed ioctl is recorded by the expectation but does not return, and the -1 left here then
  // reads as exclusive.
  int flag = -1;
  EXPECT_EQ(ioctl(terminal, TIOCGEXCL, &flag), 0);
  return flag != 0;
}

// qemu-user passes no TIOCGEXCL through: there the flag cannot be read back.
bool ExclusiveFlagReadable(int terminal) {
  int flag = 0;
  return ioctl(terminal, TIOCGEXCL, &flag) == 0;
}

// Opens a port only for the outcome: the text of the exception, or "opened". The port is destroyed
// before the function returns, so a successful call leaves no hold behind and the same path can be
// tried again.
std::string FailureOf(const std::string& path, const serial::LineFormat& format) {
  try {
    serial::Port port(path, format);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "opened";
}

TEST(SerialPort, HoldsTheTerminalExclusivelyAndGivesItUpOnClose) {
  // The exclusive flag belongs to the terminal and not to one descriptor. As pty.terminal stays
  // open throughout, closing the port's descriptor alone would not clear the flag: the port has to
  // give it up itself.
  const serial::PseudoTerminal pty = serial::OpenPseudoTerminal();
  if (!ExclusiveFlagReadable(pty.terminal.get())) {
    GTEST_SKIP() << "this system cannot report a terminal's exclusive flag";
  }
  {
    const serial::Port port(pty.terminal_path, {});
    EXPECT_TRUE(Exclusive(pty.terminal.get()));
    const std::string second = FailureOf(pty.terminal_path, {});
    EXPECT_NE(second.find(pty.terminal_path), std::string::npos) << second;
  }
  EXPECT_FALSE(Exclusive(pty.terminal.get())) << "the next opener would be kept out";
  EXPECT_EQ(FailureOf(pty.terminal_path, {}), "opened");
}

TEST(SerialPort, RefusedPortIsNotLeftExclusive) {
  const serial::PseudoTerminal pty = serial::OpenPseudoTerminal();
  if (!ExclusiveFlagReadable(pty.terminal.get())) {
    GTEST_SKIP() << "this system cannot report a terminal's exclusive flag";
  }
  // A constructor that throws never runs its own destructor, so a refused format must leave the
  // flag clear without that help.
  EXPECT_THROW(serial::Port(pty.terminal_path, {14400, serial::Parity::kNone, 1}),
               std::invalid_argument);
  EXPECT_FALSE(Exclusive(pty.terminal.get()));
}

// A process ended at once (a stop signal while it starts) gives its ports up too.
TEST(SerialPortDeathTest, EndProcessGivesUpTheExclusiveHold) {
  const serial::PseudoTerminal pty = serial::OpenPseudoTerminal();
  if (!ExclusiveFlagReadable(pty.terminal.get())) {
    GTEST_SKIP() << "this system cannot report a terminal's exclusive flag";
  }
  EXPECT_EXIT(
      {
        const serial::Port port(pty.terminal_path, {});
        if (Exclusive(pty.terminal.get())) {
          // Reached only when the hold was really taken. Otherwise the statement runs to its end
          // without exiting and the death test fails, so exit code 3 also proves that there was
          // something to give up.
          serial::EndProcess(3);
        }
      },
      testing::ExitedWithCode(3), "");
  EXPECT_FALSE(Exclusive(pty.terminal.get())) << "the next opener would be kept out";
}

// A pseudo-terminal has no serial settings: it refuses low latency, and the
// port opens and carries bytes as before.
TEST(SerialPort, LowLatencyRefusedByAPseudoTerminalChangesNothing) {
  const serial::PseudoTerminal pty = serial::OpenPseudoTerminal();
  // Both structures start zeroed, so that bytes tcgetattr may leave unwritten compare equal in the
  // memcmp below.
  termios before{};
  ASSERT_EQ(tcgetattr(pty.terminal.get(), &before), 0);
  EXPECT_FALSE(serial::AskForLowLatency(pty.terminal.get()));
  termios after{};
  ASSERT_EQ(tcgetattr(pty.terminal.get(), &after), 0);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

  serial::Port port(pty.terminal_path, {});
  const std::uint8_t byte = 0x5A;
  ASSERT_EQ(write(pty.controller.get(), &byte, 1), 1);
  // Read does not wait for input, so poll gives the byte up to a second to arrive.
  pollfd readable{port.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&readable, 1, 1000), 1);
  std::uint8_t got = 0;
  EXPECT_EQ(port.Read(&got, 1), 1U);
  EXPECT_EQ(got, byte);
}

TEST(SerialPort, RefusesWhatIsNoTerminal) {
  // The two paths fail at different steps: /dev/null opens but is no terminal, while the other
  // path cannot be opened at all. The messages must tell these apart.
  EXPECT_NE(FailureOf("/dev/null", {}).find("not a serial port: /dev/null"), std::string::npos);
  EXPECT_NE(FailureOf("/nonexistent/ttyX", {}).find("cannot open /nonexistent/ttyX"),
            std::string::npos);
}

TEST(SerialPort, ReadsWhatIsWaitingAndShowsTheLostLineAsHangUp) {
  serial::PseudoTerminal pty = serial::OpenPseudoTerminal();
  serial::Port port(pty.terminal_path, {});
  std::uint8_t buffer[16] = {};
  EXPECT_EQ(port.Read(buffer, sizeof buffer), 0U) << "nothing waiting";

  const std::vector<std::uint8_t> request = {0x01, 0x03, 0x00, 0x0C};
  port.Write(request.data(), request.size());
  std::uint8_t echoed[16] = {};
  ASSERT_EQ(read(pty.controller.get(), echoed, sizeof echoed), 4);
  EXPECT_EQ(std::vector<std::uint8_t>(echoed, echoed + 4), request);

  ASSERT_EQ(write(pty.controller.get(), "\x01\x83\x02", 3), 3);
  // Read returns 0 while nothing has arrived, so it is retried about every millisecond, at most
  // 100 times. Asking for one byte leaves the other two waiting, and the next read must return
  // just those two although its buffer holds 16.
  for (int i = 0; i < 100 && port.Read(buffer, 1) == 0; ++i) {
    usleep(1000);
  }
  EXPECT_EQ(buffer[0], 0x01);
  EXPECT_EQ(port.Read(buffer, sizeof buffer), 2U);

  // Assigning an empty descriptor closes the controller end, which the terminal sees as a hang-up.
  // The pty is not const here for this reason.
  pty.controller = serial::FileDescriptor();
  pollfd entry{port.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&entry, 1, 1000), 1);
  EXPECT_TRUE(entry.revents & POLLHUP) << "the other end is gone";
  // A lost line reads as 0 bytes, just like a quiet one, so POLLHUP is what tells a caller the
  // difference.
  EXPECT_EQ(port.Read(buffer, sizeof buffer), 0U);
}

}  // namespace
