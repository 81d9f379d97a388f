#include "runner/poll_loop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "hosting/line.h"
#include "hosting/serial_transport.h"
#include "io/file_descriptor.h"
#include "io/open_id.h"
#include "test_terminal.h"

namespace {

using runner::PollLoop;
using Clock = PollLoop::Clock;
using serial::FileDescriptor;
using namespace std::chrono_literals;

struct Pipe {
  FileDescriptor read;
  FileDescriptor write;
};

Pipe MakePipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

void Put(const FileDescriptor& to, const char* text) { ASSERT_EQ(::write(to.get(), text, 1), 1); }

// A loop whose watches write their name into woken, with " hung up" after it
// when the descriptor reported a hang-up or an error.
class PollLoopTest : public ::testing::Test {
 protected:
  PollLoop::Watch WatchOf(int fd, std::uint64_t open, const std::string& name,
                          bool writable = false) {
    return {fd, open,
            [this, name](Clock::time_point /*now*/, bool hung_up) {
              woken.push_back(name + (hung_up ? " hung up" : ""));
            },
            writable};
  }

  // One wait of at most the given time; whether it ended before its deadline.
  bool EndsEarly(const std::vector<PollLoop::Watch>& watches, Clock::duration at_most = 10s) {
    const Clock::time_point deadline = Clock::now() + at_most;
    EXPECT_EQ(loop.WaitOnce(watches, deadline), PollLoop::Wake::kReady);
    return Clock::now() < deadline;
  }

  PollLoop loop;
  std::vector<std::string> woken;
};

TEST_F(PollLoopTest, ALineOpenedAgainUnderTheSameNumberIsWatchedAgain) {
  TestTerminal terminal;
  hosting::Line line(
      std::make_unique<hosting::SerialTransport>(terminal.Path(), rtu::LineSettings{}.format),
      rtu::LineSettings{});
  line.Open();
  const int number = line.fd();
  const auto watches = [&] {
    return std::vector<PollLoop::Watch>{
        {line.fd(), line.OpenId(), [&](Clock::time_point now, bool hung_up) {
           woken.push_back("line");
           line.OnReadable(now, hung_up);
         }}};
  };
  terminal.Send({1});
  EndsEarly(watches());
  ASSERT_EQ(woken, std::vector<std::string>{"line"});

  // Lost, then opened again by its timer: the kernel took the closed port
  // out of the set, and the new one has the old one's number.
  const Clock::time_point lost = Clock::now();
  line.OnReadable(lost, true);
  ASSERT_EQ(line.fd(), -1);
  line.OnTimer(lost + 1min);
  ASSERT_EQ(line.fd(), number);

  terminal.Send({2});
  EXPECT_TRUE(EndsEarly(watches())) << "the port opened again was not watched";
  EXPECT_EQ(woken, (std::vector<std::string>{"line", "line"}));
}

TEST_F(PollLoopTest, TheEarlierOpenOfANumberWakesNothing) {
  // The first pipe's reading end lives on in a duplicate after its number is
  // closed, so the kernel keeps it in the set under that number.
  Pipe first = MakePipe();
  const FileDescriptor duplicate(::dup(first.read.get()));
  const std::uint64_t first_open = serial::NewOpenId();
  EndsEarly({WatchOf(first.read.get(), first_open, "first")}, 0s);
  const int number = first.read.get();
  first.read = FileDescriptor();
  Pipe second = MakePipe();
  ASSERT_EQ(second.read.get(), number);
  const std::vector<PollLoop::Watch> watches{
      WatchOf(second.read.get(), serial::NewOpenId(), "second")};

  Put(first.write, "x");
  EndsEarly(watches, 50ms);
  EXPECT_TRUE(woken.empty()) << "the first pipe's bytes woke the second's watch";
  EXPECT_FALSE(EndsEarly(watches, 50ms)) << "the first pipe still wakes the loop";
  Put(second.write, "y");
  EXPECT_TRUE(EndsEarly(watches));
  EXPECT_EQ(woken, std::vector<std::string>{"second"});
}

TEST_F(PollLoopTest, ADescriptorNoLongerWatchedWakesNothing) {
  const Pipe pipe = MakePipe();
  Put(pipe.write, "x");
  EXPECT_TRUE(EndsEarly({WatchOf(pipe.read.get(), serial::NewOpenId(), "pipe")}));
  EXPECT_FALSE(EndsEarly({}, 50ms));
  EXPECT_EQ(woken, std::vector<std::string>{"pipe"});
}

TEST_F(PollLoopTest, AWatchWaitsForWhatItNowWaitsFor) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
  const FileDescriptor near(ends[0]);
  const FileDescriptor far(ends[1]);
  const std::uint64_t open = serial::NewOpenId();
  // Room to write at once, then bytes only when they come.
  EXPECT_TRUE(EndsEarly({WatchOf(near.get(), open, "room", true)}));
  const std::vector<PollLoop::Watch> reading{WatchOf(near.get(), open, "bytes")};
  EXPECT_FALSE(EndsEarly(reading, 50ms));
  Put(far, "x");
  EXPECT_TRUE(EndsEarly(reading));
  EXPECT_EQ(woken, (std::vector<std::string>{"room", "bytes"}));
}

TEST_F(PollLoopTest, BytesThatCameWithASignalWakeTheNextWait) {
  const Pipe pipe = MakePipe();
  const std::vector<PollLoop::Watch> watches{WatchOf(pipe.read.get(), serial::NewOpenId(), "pipe")};
  Put(pipe.write, "x");
  ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
  EXPECT_EQ(loop.WaitOnce(watches, Clock::now() + 10s), PollLoop::Wake::kReload);
  EXPECT_TRUE(woken.empty());
  EXPECT_TRUE(EndsEarly(watches)) << "the bytes were not watched for again";
  EXPECT_EQ(woken, std::vector<std::string>{"pipe"});
}

TEST_F(PollLoopTest, AClosedWritingEndIsAHangUp) {
  Pipe pipe = MakePipe();
  pipe.write = FileDescriptor();
  EXPECT_TRUE(EndsEarly({WatchOf(pipe.read.get(), serial::NewOpenId(), "pipe")}));
  EXPECT_EQ(woken, std::vector<std::string>{"pipe hung up"});
}

TEST_F(PollLoopTest, AWaitEndsNoEarlierThanItsDeadline) {
  // In nanoseconds: a wait in milliseconds would end early by a fraction of one.
  const Pipe pipe = MakePipe();
  const std::vector<PollLoop::Watch> watches{WatchOf(pipe.read.get(), serial::NewOpenId(), "pipe")};
  for (const Clock::duration wait : {Clock::duration(0ns), Clock::duration(300us),
                                     Clock::duration(1700us), Clock::duration(20ms)}) {
    SCOPED_TRACE(std::to_string(wait.count()) + " ns");
    EXPECT_FALSE(EndsEarly(watches, wait));
  }
  EXPECT_TRUE(woken.empty());
}

}  // namespace
