// Faults of the relay as a libmodbus master sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "sim_harness.h"

namespace {

using std::chrono::milliseconds;

constexpr std::uint16_t kStart = 248;  // the longest block: 67 registers
constexpr std::uint16_t kCount = 67;

struct FaultCase {
  const char* name;
  std::vector<std::string> args;
  milliseconds response_timeout;
  int reads;  // one read where a late reply would spoil the next
  // 0 for a good read, otherwise the errno libmodbus leaves behind, including its own codes such
  // as EMBBADCRC.
  int expected_error;
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// At 1200 baud, 8N1, a 67-register reply's first byte comes (8 + 3.5)
// characters * 10 bits / 1200 bit/s = 96 ms after the request was written, and
// its last byte 139 characters (1.16 s) later.
const FaultCase kFaultCases[] = {
    {"NoFaults",
     {"--drop-rate", "0", "--corrupt-rate", "0", "--noise-rate", "0"},
     milliseconds(1000),
     3,
     0},
    {"CorruptEveryReply", {"--corrupt-rate", "1"}, milliseconds(1000), 3, EMBBADCRC},
    {"DropEveryRequest", {"--drop-rate", "1"}, milliseconds(200), 3, ETIMEDOUT},
    {"DelayPastTimeout", {"--delay-ms", "600"}, milliseconds(200), 1, ETIMEDOUT},
    {"DelayWithinTimeout", {"--delay-ms", "100"}, milliseconds(1000), 3, 0},
    {"LineRateFirstBytePastTimeout",
     {"--baud", "1200", "--line-rate"},
     milliseconds(50),
     1,
     ETIMEDOUT},
    {"LineRateFirstByteWithinTimeout", {"--baud", "1200", "--line-rate"}, milliseconds(200), 2, 0},
};

class FaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, MasterSeesTheFault) {
  const RegisterValues image = PatternImage();
  // The fixed seed makes random faults repeat from run to run; the case's own options follow it.
  std::vector<std::string> args{"--registers", WriteTempFile("image.json", ImageJson(image)),
                                "--seed", "1"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  RunningSim sim(args);
  ModbusClient client(sim.port(), GetParam().response_timeout);
  // After a protocol error such as a bad CRC, libmodbus then waits and flushes its input, so
  // leftover bytes are not taken for the start of the next reply.
  modbus_set_error_recovery(client.get(), MODBUS_ERROR_RECOVERY_PROTOCOL);

  for (int i = 0; i < GetParam().reads; ++i) {
    const ModbusClient::Reading reading = client.Read(kStart, kCount);
    ASSERT_EQ(reading.error, GetParam().expected_error)
        << "read " << i << ": " << modbus_strerror(reading.error);
    if (reading.error == 0) {
      EXPECT_EQ(reading.values[0], image.at(kStart));
      // The first and last values, registers 248 and 248 + 67 - 1 = 314, show that the reply was
      // neither shifted nor cut short.
      EXPECT_EQ(reading.values[kCount - 1], image.at(kStart + kCount - 1));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultTest, testing::ValuesIn(kFaultCases), CaseName());

// Errors of `reads` reads of register 12, in order.
std::vector<int> ReadOutcomes(const std::vector<std::string>& args, int reads,
                              milliseconds timeout) {
  // Each call starts its own simulator, so the random sequence begins at the seed again and two
  // calls can be compared.
  RunningSim sim(args);
  ModbusClient client(sim.port(), timeout);
  modbus_set_error_recovery(client.get(), MODBUS_ERROR_RECOVERY_PROTOCOL);
  std::vector<int> outcomes;
  for (int i = 0; i < reads; ++i) {
    outcomes.push_back(client.Read(12, 1).error);
  }
  return outcomes;
}

TEST(FaultSeedTest, SameSeedDropsTheSameRequests) {
  const std::vector<std::string> args{"--drop-rate", "0.5", "--seed", "42"};
  const std::vector<int> first = ReadOutcomes(args, 12, milliseconds(150));
  EXPECT_EQ(ReadOutcomes(args, 12, milliseconds(150)), first);
  // The two counts add up to 12 only if no read ended in a third kind of error.
  EXPECT_EQ(
      std::count(first.begin(), first.end(), 0) + std::count(first.begin(), first.end(), ETIMEDOUT),
      12);
  // Both outcomes must occur: a run that drops all or nothing would match its repeat whatever the
  // seed did.
  EXPECT_NE(std::count(first.begin(), first.end(), 0), 0);
  EXPECT_NE(std::count(first.begin(), first.end(), ETIMEDOUT), 0);
}

TEST(FaultNoiseTest, MostRepliesGetThroughTheNoise) {
  const RegisterValues image = PatternImage();
  RunningSim sim({"--registers", WriteTempFile("image.json", ImageJson(image)), "--noise-rate",
                  "0.25", "--seed", "3"});
  ModbusClient client(sim.port(), milliseconds(300));
  modbus_set_error_recovery(client.get(), MODBUS_ERROR_RECOVERY_PROTOCOL);
  int good = 0;
  constexpr int kReads = 24;
  for (int i = 0; i < kReads; ++i) {
    const ModbusClient::Reading reading = client.Read(kStart, kCount);
    if (reading.error == 0) {
      ++good;
      EXPECT_EQ(reading.values[5], image.at(kStart + 5));
    }
  }
  // At a noise rate of 0.25, between 12 and 23 of the 24 reads must succeed: fewer means the noise
  // ruins too much, and 24 means it had no effect.
  EXPECT_GE(good, kReads / 2);
  EXPECT_LT(good, kReads) << "no noise reached the master";
}

TEST(FaultSilenceTest, AnswersNothingForAWhileOnce) {
  RunningSim sim({"--silence-after", "2", "--silence-for", "1.5"});
  ModbusClient client(sim.port(), milliseconds(200));
  EXPECT_EQ(client.Read(12, 1).error, 0);
  EXPECT_EQ(client.Read(12, 1).error, 0);
  // The first two reads use up the allowance of 2 answers; the next one falls into the silence.
  EXPECT_EQ(client.Read(12, 1).error, ETIMEDOUT);
  EXPECT_EQ(client.Read(12, 1).error, ETIMEDOUT);
  // 1.6 s is longer than the whole 1.5 s silence, so it is over whichever earlier read began it.
  std::this_thread::sleep_for(milliseconds(1600));
  // Four reads are more than the two that set the silence off, so a silence that came back would
  // show.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(client.Read(12, 1).error, 0) << "read " << i << " after the silence";
  }
}

}  // namespace
