// Finding request frames on a shared line, with a fake clock.
#include "sim/request_framer.h"

#include <gtest/gtest.h>

#include "rtu/read_request.h"
#include "sim_harness.h"

namespace {

using sim::RequestFramer;
using std::chrono::microseconds;
using Bytes = std::vector<std::uint8_t>;

constexpr microseconds kSilence{4010};  // 3.5 characters at 9600 8N1
const RequestFramer::TimePoint kStart{std::chrono::seconds(100)};

Bytes Request(std::uint8_t slave, std::uint16_t start = 162) {
  const rtu::RequestFrame frame = rtu::Encode({slave, start, 1});
  return {frame.begin(), frame.end()};
}

// Bytes [from, to) of a frame.
Bytes Part(const Bytes& frame, std::size_t from, std::size_t to) {
  return {frame.begin() + static_cast<std::ptrdiff_t>(from),
          frame.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Flipping all bits of the last byte spoils the checksum and leaves length and address as they
// were. The frame is taken by value, so the caller's copy stays intact.
Bytes WithBadCrc(Bytes frame) {
  frame.back() ^= 0xFF;
  return frame;
}

Bytes Joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Bytes pushed at a time after the start.
struct Delivery {
  microseconds at;
  Bytes bytes;
};

struct FramerCase {
  const char* name;
  std::vector<Delivery> deliveries;
  std::vector<Bytes> frames;  // taken once the line is quiet, in order
};
void PrintTo(const FramerCase& c, std::ostream* out) { *out << c.name; }

const FramerCase kFramerCases[] = {
    {"WholeFrame", {{microseconds(0), Request(3)}}, {Request(3)}},
    {"SplitWithAPauseLongerThanTheSilence",
     {{microseconds(0), Part(Request(3), 0, 3)}, {microseconds(20000), Part(Request(3), 3, 8)}},
     {Request(3)}},
    {"NoiseAheadIsDropped",
     {{microseconds(0), Joined({0x55, 0xAA, 0x01}, Request(7))}},
     {Request(7)}},
    {"BadCrcWaitsAndGoesWithTheNextFrame",
     {{microseconds(0), WithBadCrc(Request(2))}, {microseconds(100000), Request(2, 12)}},
     {Request(2, 12)}},
    {"FramesApartAreTakenApart",
     {{microseconds(0), Request(1)}, {microseconds(50000), Request(2)}},
     {Request(1), Request(2)}},
};

class RequestFramerTest : public testing::TestWithParam<FramerCase> {};

// The framer is asked at every moment of interest, as the relay's loop does.
TEST_P(RequestFramerTest, TakesEachFrameOnceTheLineIsQuiet) {
  RequestFramer framer(kSilence);
  std::vector<Bytes> taken;
  for (const Delivery& delivery : GetParam().deliveries) {
    const RequestFramer::TimePoint now = kStart + delivery.at;
    // Serves a deadline that passed before this delivery first. Frames at 0 and 50000 us thus come
    // out one at a time: the first is taken at 4010 us, before the second is pushed.
    if (const auto deadline = framer.Deadline(); deadline && *deadline <= now) {
      // Asks at the deadline itself, not at now, to act out a loop that woke on time. With three
      // bytes of a split frame nothing is taken, and they wait for the other five.
      if (auto frame = framer.Take(*deadline)) taken.push_back(frame->bytes);
    }
    framer.Push(now, delivery.bytes.data(), delivery.bytes.size());
    // One microsecond short of the silence, counted from the newest bytes, even a complete frame
    // must be held back.
    EXPECT_FALSE(framer.Take(now + kSilence - microseconds(1))) << "taken before the silence";
  }
  if (const auto deadline = framer.Deadline()) {
    if (auto frame = framer.Take(*deadline)) taken.push_back(frame->bytes);
  }
  EXPECT_EQ(taken, GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestFramerTest, testing::ValuesIn(kFramerCases), CaseName());

TEST(RequestFramerTimingTest, AFrameArrivesWithItsLastByte) {
  RequestFramer framer(kSilence);
  EXPECT_FALSE(framer.Deadline());
  const Bytes request = Request(4);
  framer.Push(kStart, request.data(), 5);
  framer.Push(kStart + microseconds(3000), request.data() + 5, 3);
  // The pause of 3000 us is below the silence of 4010 us, and the second push moves the deadline
  // to 7010 us after the start.
  ASSERT_EQ(framer.Deadline(), kStart + microseconds(3000) + kSilence);
  const auto frame = framer.Take(kStart + std::chrono::seconds(1));
  ASSERT_TRUE(frame);
  // Although Take is asked a full second later, the arrival is the time of the last push, not of
  // the call.
  EXPECT_EQ(frame->arrived, kStart + microseconds(3000));
  EXPECT_FALSE(framer.Deadline()) << "nothing left to wait for";
}

}  // namespace
