// Absent slaves on a shared line at 9600 baud: what they cost the slaves that answer.
#include <gtest/gtest.h>

#include <algorithm>

#include "bus_model.h"
#include "serial/line_timing.h"

namespace {

using bus::kStart;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::uint8_t kAnswering = 1;

// A line with the answering slave's device configured after those of `absent` slaves.
struct SharedLine {
  // The absent slaves take addresses 2 to absent + 1. They are on the bus but silent, so their
  // requests are logged in line.sent and run into the timeout. Their devices are added first and
  // the bus starts due cycles in that order, so the answering slave begins at the back of the
  // queue.
  explicit SharedLine(int absent) {
    for (int i = 0; i < absent; ++i) {
      const auto address = static_cast<std::uint8_t>(kAnswering + 1 + i);
      line.AddSlave(address).answers = false;
      absent_devices.push_back(&line.AddDevice(address));
    }
    line.AddSlave(kAnswering);
    answering = &line.AddDevice(kAnswering);
  }

  // The range excludes until, so adjoining windows never count a record twice.
  std::size_t PublishedBetween(bus::TimePoint from, bus::TimePoint until) const {
    return static_cast<std::size_t>(
        std::count_if(answering->published.begin(), answering->published.end(),
                      [&](bus::TimePoint at) { return at >= from && at < until; }));
  }

  std::vector<bus::Bus::Sent> SentTo(std::uint8_t slave) const {
    std::vector<bus::Bus::Sent> to;
    std::copy_if(line.sent.begin(), line.sent.end(), std::back_inserter(to),
                 [slave](const bus::Bus::Sent& sent) { return sent.request.slave == slave; });
    return to;
  }

  // The bus holds its devices by unique_ptr, so the pointers below stay valid as more are added.
  bus::Bus line;
  std::vector<const bus::Device*> absent_devices;
  const bus::Device* answering = nullptr;
};

TEST(SharedLine, NineAbsentSlavesDelayTheFirstRecordByOneTimeoutEachAndKeepTheRate) {
  const bus::TimePoint steady = kStart + seconds(120);
  const bus::TimePoint end = steady + seconds(300);
  SharedLine alone(0);
  alone.line.RunUntil(end);
  SharedLine crowded(9);
  crowded.line.RunUntil(end);

  ASSERT_FALSE(crowded.answering->published.empty());
  const auto first = crowded.answering->published.front() - kStart;
  // Nine timeouts of one second, plus the requests, come to a little over 9 s. Three attempts in a
  // row for each absent slave would take 27 s and fail.
  EXPECT_LT(first, seconds(12)) << std::chrono::duration_cast<milliseconds>(first).count();

  // Both lines are measured over the same 300 s, after two minutes in which the back-off delays
  // can grow to their longest.
  const double rate = static_cast<double>(crowded.PublishedBetween(steady, end)) /
                      static_cast<double>(alone.PublishedBetween(steady, end));
  EXPECT_GE(rate, 0.8);
  for (const bus::Device* device : crowded.absent_devices) {
    EXPECT_TRUE(device->records.empty());
  }
  EXPECT_EQ(crowded.answering->final_faults.size(), 0U) << "the answering slave never failed";
}

TEST(SharedLine, ASlaveInBackOffIsProbedWithOneRequestOfTheFirstBlock) {
  SharedLine shared(1);
  const std::uint8_t absent = kAnswering + 1;
  shared.line.RunUntil(kStart + seconds(120));
  // This is a second slave at the same address. The silent one stays on the bus but is skipped, so
  // only the new one replies.
  shared.line.AddSlave(absent);  // it answers from now on
  const bus::TimePoint returned = shared.line.now;
  shared.line.RunUntil(returned + seconds(40));

  const std::vector<bus::Bus::Sent> probes = shared.SentTo(absent);
  // Its first cycle makes all three attempts; then one request at each back-off.
  ASSERT_GT(probes.size(), 6U);
  const milliseconds kDelays[] = {milliseconds(1000), milliseconds(2000),  milliseconds(4000),
                                  milliseconds(8000), milliseconds(16000), milliseconds(30000)};
  // How long an unanswered request holds the line: its 8 bytes going out, then the one-second wait
  // for a reply.
  const auto attempt = milliseconds(1000) + 8 * serial::CharacterTime({});
  for (std::size_t i = 0; i < std::size(kDelays); ++i) {
    SCOPED_TRACE(i);
    // Indexes 0 to 2 are the three attempts of the first cycle, so probe 3 + i follows the delay
    // kDelays[i]. The gap runs from the end of the attempt before it: for i = 0, from the end of
    // attempt 2 to the sending of probe 3, at least 1000 ms.
    const bus::Bus::Sent& probe = probes.at(3 + i);
    EXPECT_EQ(probe.request.start, bus::kCycle[0].start);
    const auto gap = probe.at - (probes.at(2 + i).at + attempt);
    EXPECT_GE(gap, kDelays[i]);
    EXPECT_LT(gap, kDelays[i] + milliseconds(700)) << "at most one cycle of the other slave";
  }
  // The first answer brings it back to full polling.
  const auto answered_probe =
      std::find_if(probes.begin(), probes.end(),
                   [&](const bus::Bus::Sent& sent) { return sent.at >= returned; });
  ASSERT_NE(answered_probe, probes.end());
  // The longest back-off is 30 s; the extra second leaves room for a cycle of the other slave that
  // is under way.
  EXPECT_LT(answered_probe->at - returned, seconds(31));
  // Its cycles then share the line evenly with the other slave's.
  const auto published_after = [&](const bus::Device& device) {
    return std::count_if(device.published.begin(), device.published.end(),
                         [&](bus::TimePoint at) { return at > answered_probe->at; });
  };
  const auto back = published_after(*shared.absent_devices[0]);
  // One record of slack, as the cutoff can fall between the two devices' cycles.
  EXPECT_GE(back, published_after(*shared.answering) - 1);
  // Guards against both counts being small. Cycles of a device start at least 1 s apart, so 21
  // records need at least 20 of the 40 s.
  EXPECT_GT(back, 20);
}

}  // namespace
