/*
 * Tests that a throttle reports the first few errors of a kind in each period, counts the rest,
 * and hands that count out once after the period has ended. The tests pass in their own time
 * points, so nothing sleeps and the end of a period is met to the millisecond.
 */
#include "hosting/error_throttle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace {

using hosting::ErrorThrottle;
using services::ErrorKind;
using std::chrono::milliseconds;
using HeldBack = std::vector<std::pair<ErrorKind, std::uint64_t>>;

// A thousand hours past the clock's epoch, so no time used here equals a default-constructed time
// point.
const ErrorThrottle::Clock::time_point kStart =
    ErrorThrottle::Clock::time_point{} + std::chrono::hours(1000);

// How many of count errors of kind, one a millisecond from at, are reported.
unsigned Admitted(ErrorThrottle& throttle, ErrorKind kind, unsigned count,
                  ErrorThrottle::Clock::time_point at) {
  unsigned admitted = 0;
  for (unsigned i = 0; i < count; ++i) {
    admitted += throttle.Admit(kind, at + milliseconds(i)) ? 1U : 0U;
  }
  return admitted;
}

TEST(ErrorThrottle, FloodIsTheFirstFewThenOneCountPerPeriod) {
  ErrorThrottle throttle;
  EXPECT_EQ(Admitted(throttle, ErrorKind::kFrame, 1000, kStart), ErrorThrottle::kReportedPerPeriod);
  const auto end = kStart + ErrorThrottle::kPeriod;
  EXPECT_EQ(throttle.TakeHeldBack(end - milliseconds(1)), HeldBack{}) << "the period runs on";
  EXPECT_EQ(throttle.TakeHeldBack(end),
            (HeldBack{{ErrorKind::kFrame, 1000 - ErrorThrottle::kReportedPerPeriod}}));
  EXPECT_EQ(throttle.TakeHeldBack(end), HeldBack{}) << "each count is handed out once";
  EXPECT_EQ(Admitted(throttle, ErrorKind::kFrame, 1000, end), ErrorThrottle::kReportedPerPeriod)
      << "the next period starts over";
}

TEST(ErrorThrottle, KindsAreCountedApart) {
  ErrorThrottle throttle;
  EXPECT_EQ(Admitted(throttle, ErrorKind::kFrame, 20, kStart), ErrorThrottle::kReportedPerPeriod);
  EXPECT_EQ(Admitted(throttle, ErrorKind::kTimeout, 2, kStart), 2U);
  EXPECT_EQ(Admitted(throttle, ErrorKind::kCrc, 7, kStart), ErrorThrottle::kReportedPerPeriod);
  // With a limit of 5, 20 - 5 = 15 frame and 7 - 5 = 2 CRC errors are held back; both time-outs
  // were reported, so that kind has no entry.
  EXPECT_EQ(throttle.TakeHeldBack(kStart + ErrorThrottle::kPeriod + milliseconds(100)),
            (HeldBack{{ErrorKind::kCrc, 2}, {ErrorKind::kFrame, 15}}));
}

TEST(ErrorThrottle, SparseErrorsAreAllReported) {
  ErrorThrottle throttle;
  for (unsigned i = 0; i < 50; ++i) {
    // Errors a quarter of a period apart put four in a period, below the limit of 5.
    EXPECT_TRUE(throttle.Admit(ErrorKind::kTimeout, kStart + i * ErrorThrottle::kPeriod / 4));
  }
  EXPECT_EQ(throttle.TakeHeldBack(kStart + 20 * ErrorThrottle::kPeriod), HeldBack{});
}

}  // namespace
