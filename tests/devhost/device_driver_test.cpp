#include "hosting/device_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "frames.h"
#include "hosting/serial_transport.h"
#include "one_block_device.h"
#include "recording_sink.h"
#include "serial/line_timing.h"
#include "small_profile.h"
#include "test_terminal.h"

namespace {

using hosting::DeviceConfig;
using hosting::DeviceDriver;
using std::chrono::milliseconds;
using TimePoint = rtu::TimePoint;

// Far from the real clock, so a clock read anywhere on the way would show.
const TimePoint kStart = TimePoint{} + std::chrono::hours(100000);
const rtu::ReadRequest kRead{1, OneBlockDevice::kStart, OneBlockDevice::kCount};

// A driver for OneBlockDevice on a pseudo-terminal, every call at a fake time.
class DeviceDriverClockTest : public ::testing::Test {
 protected:
  DeviceDriverClockTest() {
    line.Open();
    driver.AttachTo(line);
    driver.Configure();
  }

  static DeviceConfig Config() {
    DeviceConfig config;
    config.slave = kRead.slave;
    config.interval_seconds = 0;
    return config;
  }

  // Starts a cycle at now; returns the request the line sent.
  Bytes StartCycle(TimePoint now) {
    driver.OnTimer(now);
    line.OnTimer(now);
    return terminal.Receive(8);
  }

  std::size_t Count(const char* kind) const {
    const std::vector<std::string> order = events.Order();
    return static_cast<std::size_t>(std::count(order.begin(), order.end(), kind));
  }

  TestTerminal terminal;
  rtu::LineSettings settings;  // 9600 baud, 8N1, 1 s response timeout
  hosting::Line line{std::make_unique<hosting::SerialTransport>(terminal.Path(), settings.format),
                     settings};
  RecordingSink events;
  services::PublishStore published;
  hosting::HostServices::Shared shared{events, published, nullptr};
  profile::DeviceProfile small = SmallProfile();
  DeviceDriver driver{Config(), std::make_unique<OneBlockDevice>(), shared, small};
};

TEST_F(DeviceDriverClockTest, SilenceBeforeTheNextRequestCountsFromTheReplysTime) {
  ASSERT_EQ(StartCycle(kStart), RequestBytes(kRead));
  const TimePoint replied = kStart + milliseconds(30);
  terminal.Send(RegisterReply(kRead.slave, {7, 8}));
  const TimePoint quiet = replied + serial::InterFrameSilence(settings.format);
  DeliverAt(line, replied, [&] { return line.NextDeadline() == quiet; });
  ASSERT_EQ(line.NextDeadline(), quiet) << "the reply is taken once the line was silent";
  line.OnTimer(quiet - std::chrono::nanoseconds(1));
  EXPECT_EQ(Count("values"), 0U);
  line.OnTimer(quiet);
  ASSERT_EQ(Count("values"), 1U);
  EXPECT_EQ(StartCycle(quiet), RequestBytes(kRead)) << "the next cycle goes out at once";
}

TEST_F(DeviceDriverClockTest, ReplyCutShortTimesOutByTheFakeClock) {
  ASSERT_EQ(StartCycle(kStart), RequestBytes(kRead));
  const TimePoint deadline =
      kStart + serial::TransferTime(settings.format, 8) + settings.response_timeout;
  EXPECT_EQ(line.NextDeadline(), deadline);
  const Bytes reply = RegisterReply(kRead.slave, {7, 8});
  terminal.Send(Bytes(reply.begin(), reply.begin() + 4));
  DeliverAt(line, kStart + milliseconds(30), [] { return false; });
  line.OnTimer(deadline - std::chrono::nanoseconds(1));
  EXPECT_EQ(Count("error"), 0U);
  line.OnTimer(deadline);
  const std::vector<services::ErrorEvent> errors = events.Of<services::ErrorEvent>();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].kind, services::ErrorKind::kTimeout);
  EXPECT_EQ(errors[0].message.rfind(rtu::FaultName(rtu::Fault::kTruncated), 0), 0U)
      << errors[0].message;
}

// While the port is gone the device waits for the line's reopen, so the
// loop sleeps until then instead of waking at a start time already past.
TEST_F(DeviceDriverClockTest, LoopSleepsUntilTheReopenWhileThePortIsGone) {
  ASSERT_EQ(driver.NextDeadline(), TimePoint::min()) << "the first cycle is due at once";
  line.OnReadable(kStart, true);  // a hang-up: the port is closed
  ASSERT_FALSE(line.IsOpen());
  EXPECT_EQ(driver.NextDeadline(), std::nullopt);
  const TimePoint reopen = kStart + milliseconds(500);
  EXPECT_EQ(line.NextDeadline(), reopen);
  line.OnTimer(reopen - std::chrono::nanoseconds(1));
  EXPECT_FALSE(line.IsOpen()) << "no reopen before the back-off expires";
  line.OnTimer(reopen);
  ASSERT_TRUE(line.IsOpen());
  EXPECT_EQ(driver.NextDeadline(), TimePoint::min()) << "the missed cycle starts at once";
  EXPECT_EQ(StartCycle(reopen), RequestBytes(kRead));
}

// Another slave talking at full speed makes a fault of every frame: the
// events carry the first few and then one count per period, not one each.
TEST_F(DeviceDriverClockTest, FloodOfFaultsIsReportedAsTheFirstFewAndACount) {
  ASSERT_EQ(StartCycle(kStart), RequestBytes(kRead));
  constexpr unsigned kFrames = 200;
  const Bytes foreign = RegisterReply(kRead.slave + 1, {1, 2});
  Bytes flood;
  for (unsigned i = 0; i < kFrames; ++i) {
    flood.insert(flood.end(), foreign.begin(), foreign.end());
  }
  terminal.Send(flood);
  const TimePoint during = kStart + milliseconds(30);
  DeliverAt(line, during, [] { return false; });
  const std::size_t reported = Count("error");
  EXPECT_GE(reported, 1U);
  EXPECT_LE(reported, hosting::ErrorThrottle::kReportedPerPeriod);
  driver.OnTimer(during + hosting::ErrorThrottle::kPeriod);
  const std::vector<services::ErrorEvent> errors = events.Of<services::ErrorEvent>();
  ASSERT_EQ(errors.size(), reported + 1) << "one count when the period is over";
  const std::string& summary = errors.back().message;
  ASSERT_NE(summary.find(" more errors of this kind of slave 1 in 10 s"), std::string::npos)
      << summary;
  EXPECT_EQ(std::stoul(summary) + reported, kFrames) << summary;
}

}  // namespace
