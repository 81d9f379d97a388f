// devhost against a slave that answers late, on a pseudo-terminal: blocks of the same size
// (12/6 and 5750/6, 162/2 and 5862/2) must never take each other's replies.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "devhost_harness.h"
#include "pty_slave.h"

namespace {

using std::chrono::milliseconds;

// Request numbers of the third cycle's blocks, counting from 0 with nine a cycle.
constexpr std::size_t kThirdCycle = 18;
constexpr std::size_t kSecondBlock = 1;  // 162/2
constexpr std::size_t kFifthBlock = 4;   // 5750/6

// The hold is given the request's number and start register and returns how long the slave waits
// before it answers.
struct LateCase {
  const char* name;
  PtySlave::Hold hold;
};

TEST(DevhostLateSlave, EveryRecordHoldsTheRepliesToItsOwnRequests) {
  // The first two cases delay a single request, number 18 + 1 = 19 or 18 + 4 = 22, so what devhost
  // sends meanwhile piles up behind it.
  const LateCase kCases[] = {
      {"stopped 1.5 s before 162/2, then answering its backlog",
       [](std::size_t number, std::uint16_t) {
         return number == kThirdCycle + kSecondBlock ? milliseconds(1500) : milliseconds(0);
       }},
      {"stopped 5 s before 5750/6, then answering its backlog",
       [](std::size_t number, std::uint16_t) {
         return number == kThirdCycle + kFifthBlock ? milliseconds(5000) : milliseconds(0);
       }},
      {"answering 5750/6 only after the master gave up",
       [](std::size_t number, std::uint16_t start) {
         // Chosen by start register, not by one number, so that repeated requests for the block
         // are late too, as long as they are numbered 18 to 35.
         return start == 5750 && number >= kThirdCycle && number < 2 * kThirdCycle
                    ? milliseconds(3200)
                    : milliseconds(0);
       }},
  };
  const RegisterValues image = PatternImage();
  // The image stays the same for the whole run, so one expected byte string serves every round. A
  // swapped reply shows only where blocks of equal size hold different values.
  const std::vector<unsigned char> served = ExpectedRegisterBytes(image);
  for (const LateCase& test : kCases) {
    SCOPED_TRACE(test.name);
    // Each case gets its own line and slave, so no late reply or request count carries over. The
    // slave is declared after the line and so is destroyed before it.
    SocatLine line;
    PtySlave slave(line.a(), image, test.hold);
    const std::string events = TempPath("late-events.jsonl");
    const RunResult run = RunToEnd(DevhostCommand(
        {"--port", line.b(), "--rounds", "6", "--interval", "0.2", "--events", events}));
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;

    const std::vector<Json::Value> all = ReadEvents(events);
    const std::vector<Json::Value> publishes = EventsOf(all, "publish");
    // A late reply may cost time and error events but no round: all six must still publish.
    ASSERT_EQ(publishes.size(), 6U);
    for (const Json::Value& publish : publishes) {
      const std::vector<unsigned char> record = RecordOf(publish);
      ASSERT_EQ(record.size(), 287U);
      // Bytes 4 to 279 hold the registers, 276 bytes or 138 registers; the 4 bytes before and 7
      // after them are not compared.
      EXPECT_EQ(std::vector<unsigned char>(record.begin() + 4, record.begin() + 280), served)
          << "round " << publish["round"].asUInt64();
    }
    EXPECT_FALSE(EventsOf(all, "error").empty()) << "the slave was never late enough to matter";
  }
}

// At 1200 baud the 67-register reply (139 bytes) takes 1.16 s, longer than the response
// time-out, which is for its first byte.
TEST(DevhostLateSlave, ReadsTheLongBlockAtTwelveHundredBaud) {
  const RegisterValues image = PatternImage();
  SocatLine line;
  // That is 8,333,333 ns a character, so 139 of them take about 1.16 s.
  const auto character = std::chrono::nanoseconds(1'000'000'000 / 120);  // 10 bits at 1200
  PtySlave slave(
      line.a(), image, [](std::size_t, std::uint16_t) { return milliseconds(5); }, character);
  const std::string events = TempPath("slow-events.jsonl");
  const RunResult run =
      RunToEnd(DevhostCommand({"--port", line.b(), "--baud", "1200", "--rounds", "1", "--events",
                               events, "--event-kinds", "publish,error"}),
               std::chrono::seconds(30));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
  const std::vector<Json::Value> all = ReadEvents(events);
  ASSERT_EQ(EventsOf(all, "publish").size(), 1U);
  const std::vector<unsigned char> record = RecordOf(EventsOf(all, "publish")[0]);
  EXPECT_EQ(std::vector<unsigned char>(record.begin() + 4, record.begin() + 280),
            ExpectedRegisterBytes(image));
  // A reply that is slow but keeps coming must not be reported as an error, even if the record
  // turns out right.
  EXPECT_TRUE(EventsOf(all, "error").empty());
}

}  // namespace
