// Slaves that answer late, against the controller's cycle, where blocks of the same size follow
// each other: no record may ever hold a block that was not the reply to its own request.
#include <gtest/gtest.h>

#include <memory>

#include "bus_model.h"

namespace {

using bus::kStart;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

void ExpectRecordsServed(const bus::Device& device) {
  for (std::size_t r = 0; r < device.records.size(); ++r) {
    for (std::size_t k = 0; k < bus::kBlocks; ++k) {
      const bus::Block& block = bus::kCycle[k];
      ASSERT_EQ(device.records[r][k], bus::Served(device.slave, block.start, block.count))
          << "record " << r << " published at +"
          << std::chrono::duration_cast<milliseconds>(device.published[r] - kStart).count()
          << " ms holds another reply in block " << block.start << "/" << block.count;
    }
  }
}

// How the slave's replies come: back to back or each framed by more than the line's silence,
// at the line's pace; or whole and at once, as a stopped simulator on a pseudo-terminal sends
// its backlog.
struct Pace {
  const char* name;
  nanoseconds turnaround;
  bool paced;
};
const Pace kPaces[] = {
    {"back to back", milliseconds(1), true},
    {"framed by silence", milliseconds(20), true},
    {"at once", nanoseconds(0), false},
};

// Runs one device polling one slave for a minute; the slave misbehaves as delay says.
void RunAndCheck(const Pace& pace,
                 const std::function<nanoseconds(const rtu::ReadRequest&, bus::TimePoint)>& delay) {
  bus::Bus line;
  bus::Slave& slave = line.AddSlave(1);
  slave.turnaround = pace.turnaround;
  slave.paced = pace.paced;
  slave.extra_delay = delay;
  const bus::Device& device = line.AddDevice(1);
  line.RunUntil(kStart + std::chrono::seconds(60));

  ExpectRecordsServed(device);
  EXPECT_FALSE(device.final_faults.empty()) << "the slave was never late enough to matter";
  ASSERT_GT(device.records.size(), 40U) << "the line did not recover";
  EXPECT_GT(device.published.back(), kStart + std::chrono::seconds(55));
}

TEST(LateReplies, AStoppedSlaveAnsweringItsBacklogAtOnce) {
  const nanoseconds kStalls[] = {milliseconds(1500), milliseconds(2500), milliseconds(5000)};
  for (const Pace& pace : kPaces) {
    for (const nanoseconds stall : kStalls) {
      // Stopped as it is about to answer each block of the third cycle in turn.
      for (std::size_t block = 0; block < bus::kBlocks; ++block) {
        SCOPED_TRACE(testing::Message() << pace.name << ", stall " << stall.count()
                                        << " ns before block " << bus::kCycle[block].start);
        auto requests = std::make_shared<std::size_t>(0);
        auto until = std::make_shared<bus::TimePoint>(bus::TimePoint::min());
        RunAndCheck(pace, [=](const rtu::ReadRequest&, bus::TimePoint begins) {
          if (++*requests == 2 * bus::kBlocks + block + 1) {
            *until = begins + stall;
          }
          return begins < *until ? *until - begins : nanoseconds(0);
        });
      }
    }
  }
}

TEST(LateReplies, ASlaveAnsweringTheAlarmBlockAfterTheMasterMovedOn) {
  // Late into the retry, just after the give-up, and well after it.
  const nanoseconds kLateness[] = {milliseconds(1200), milliseconds(1900), milliseconds(3200),
                                   milliseconds(4500)};
  for (const Pace& pace : kPaces) {
    for (const nanoseconds late : kLateness) {
      SCOPED_TRACE(testing::Message() << pace.name << ", late by " << late.count() << " ns");
      const bus::TimePoint from = kStart + std::chrono::seconds(2);
      const bus::TimePoint until = from + std::chrono::seconds(3);
      RunAndCheck(pace,
                  [from, until, late](const rtu::ReadRequest& request, bus::TimePoint begins) {
                    const bool alarm_block = request.start == 5750;
                    return alarm_block && begins >= from && begins < until ? late : nanoseconds(0);
                  });
    }
  }
}

}  // namespace
