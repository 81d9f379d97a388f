// The scenario format, the player and register images.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "sim/json_input.h"
#include "sim/register_image.h"
#include "sim/scenario.h"
#include "sim_harness.h"

namespace {

using sim::FormatError;
using sim::ImageAt;
using sim::ParseRegisterImage;
using sim::ParseScenario;
using sim::RegisterImage;
using sim::ScenarioPlayer;

struct PlayCase {
  const char* name;
  const char* json;
  double t;
  // Only the registers listed here are compared; the others may hold anything.
  std::map<std::uint16_t, std::uint16_t> expected;
};
void PrintTo(const PlayCase& c, std::ostream* out) { *out << c.name; }

// The base image under every case: register 12 = 100, the rest 0.
const PlayCase kPlayCases[] = {
    {"SetAtZero", R"({"steps": [{"at": 0, "set": {"162": 7}}]})", 0, {{162, 7}, {12, 100}}},
    {"StepNotYetDue", R"({"steps": [{"at": 5, "set": {"12": 1}}]})", 4.99, {{12, 100}}},
    {"StepDueOnTime", R"({"steps": [{"at": 5, "set": {"12": 1}}]})", 5, {{12, 1}}},
    {"RampStart", R"({"steps": [{"at": 5, "ramp": {"314": [0, 1500, 10]}}]})", 5, {{314, 0}}},
    {"RampMiddle", R"({"steps": [{"at": 5, "ramp": {"314": [0, 1500, 10]}}]})", 10, {{314, 750}}},
    {"RampHoldsEnd",
     R"({"steps": [{"at": 5, "ramp": {"314": [0, 1500, 10]}}]})",
     60,
     {{314, 1500}}},
    {"RampRounds", R"({"steps": [{"at": 0, "ramp": {"12": [0, 10, 3]}}]})", 2, {{12, 7}}},
    {"RampDownThroughZero",
     R"({"steps": [{"at": 0, "ramp": {"314": [100, -100, 4]}}]})",
     3,
     {{314, 65486}}},
    {"LaterSetCutsRamp",
     R"({"steps": [{"at": 0, "ramp": {"314": [0, 1000, 10]}}, {"at": 5, "set": {"314": 7}}]})",
     6,
     {{314, 7}}},
    {"LaterRampTakesOnlyItsRegister",
     R"({"steps": [{"at": 0, "set": {"162": 7, "314": 99}}, {"at": 1, "ramp": {"314": [0, 10, 10]}}]})",
     6,
     {{162, 7}, {314, 5}}},
    {"StepsSortedByTime",
     R"({"steps": [{"at": 5, "set": {"167": 1}}, {"at": 0, "set": {"167": 2}}]})",
     6,
     {{167, 1}}},
    {"SameTimeKeepsFileOrder",
     R"({"steps": [{"at": 1, "set": {"167": 1}}, {"at": 1, "set": {"167": 2}}]})",
     1,
     {{167, 2}}},
    {"LoopRestarts",
     R"({"loop": true, "period": 10, "steps": [{"at": 0, "set": {"162": 1}}, {"at": 5, "set": {"162": 7}}]})",
     12,
     {{162, 1}}},
    {"LoopSecondHalf",
     R"({"loop": true, "period": 10, "steps": [{"at": 0, "set": {"162": 1}}, {"at": 5, "set": {"162": 7}}]})",
     27,
     {{162, 7}}},
    {"NoLoopHoldsLastState",
     R"({"loop": false, "steps": [{"at": 0, "set": {"162": 1}}, {"at": 5, "set": {"162": 7}}]})",
     1000,
     {{162, 7}}},
    {"UntouchedBaseStays", R"({"steps": []})", 3, {{12, 100}, {162, 0}}},
};

class ScenarioPlayTest : public testing::TestWithParam<PlayCase> {};

// Ramps are linear and rounded: 0 to 10 over 3 s gives 6.67 at 2 s, served as 7. Negative results
// are stored in 16 bits: 100 to -100 over 4 s is -50 at 3 s, served as 65536 - 50 = 65486. With a
// period of 10, t = 27 is played as 7, past the step at 5.
TEST_P(ScenarioPlayTest, ServesTheRegistersDueAtT) {
  RegisterImage base;
  base.Set(12, 100);
  // The scenario is laid over the base, so register 12 keeps its 100 until a step changes it.
  const RegisterImage image = ImageAt(ParseScenario(GetParam().json), base, GetParam().t);
  for (const auto& [reg, value] : GetParam().expected) {
    EXPECT_EQ(image.Get(reg), value) << "register " << reg;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScenarioPlayTest, testing::ValuesIn(kPlayCases), CaseName());

struct BadInputCase {
  const char* json;
  const char* message;  // part of the error
};

// Values are tried one past each end: 65536 and -32769. In the last case a step at 10 in a period
// of 10 is refused, since time 10 is already time 0 of the next round.
const BadInputCase kBadScenarios[] = {
    {"{", "bad JSON"},
    {R"([])", "JSON object"},
    {R"({"steps": {}})", "'steps' is an array"},
    {R"({"stepz": []})", "unknown key 'stepz'"},
    {R"({"steps": [{"at": 0, "ramps": {}}]})", "unknown key 'ramps'"},
    {R"({"steps": [{"set": {"12": 1}}]})", "at: expected seconds"},
    {R"({"steps": [{"at": -1, "set": {"12": 1}}]})", "at: expected seconds"},
    {R"({"steps": [{"at": 0, "set": {"100": 1}}]})", "register 100 is outside the read blocks"},
    {R"({"steps": [{"at": 0, "set": {"x12": 1}}]})", "'x12' is not a register number"},
    {R"({"steps": [{"at": 0, "set": {"12": 65536}}]})", "from -32768 to 65535"},
    {R"({"steps": [{"at": 0, "set": {"12": -32769}}]})", "from -32768 to 65535"},
    {R"({"steps": [{"at": 0, "set": {"12": 1.5}}]})", "whole number"},
    {R"({"steps": [{"at": 0, "set": [1]}]})", "'set' is an object"},
    {R"({"steps": [{"at": 0, "ramp": {"314": [0, 1500]}}]})", "[from, to, seconds]"},
    {R"({"steps": [{"at": 0, "ramp": {"314": [0, 1500, 0]}}]})", "expected seconds"},
    {R"({"steps": [{"at": 0, "set": {"314": 1}, "ramp": {"314": [0, 1, 1]}}]})",
     "both set and ramped"},
    {R"({"steps": [{"at": 0, "set": {"12": 1, "12": 2}}]})", "bad JSON"},
    {R"({"loop": true, "steps": []})", "period"},
    {R"({"loop": "yes", "steps": []})", "'loop' is true or false"},
    {R"({"period": 10, "steps": []})", "'period' needs"},
    {R"({"loop": true, "period": 10, "steps": [{"at": 10, "set": {"12": 1}}]})",
     "below the period"},
};

template <typename Parse>
void ExpectRejected(Parse parse, const BadInputCase& c) {
  try {
    parse(c.json);
    // Reached when the parser returns without throwing. The failure is recorded and the caller's
    // loop goes on to the next case.
    ADD_FAILURE() << "accepted " << c.json;
  } catch (const FormatError& error) {
    // An exception of another type is not caught here and fails the test as a whole.
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
        << c.json << " -> " << error.what();
  }
}

TEST(ScenarioFormatTest, RejectsBadScenariosWithTheReason) {
  for (const BadInputCase& c : kBadScenarios) {
    ExpectRejected(ParseScenario, c);
  }
}

TEST(RegisterImageTest, ReadsRegistersAndSignedValues) {
  // -1 is kept as its 16-bit pattern, 0xFFFF, and 6250 takes the top value 65535. Register 13 is
  // not named and reads 0.
  const RegisterImage image = ParseRegisterImage(R"({"12": 275, "314": -1, "6250": 65535})");
  EXPECT_EQ(image.Get(12), 275);
  EXPECT_EQ(image.Get(314), 0xFFFF);
  EXPECT_EQ(image.Get(6250), 65535);
  EXPECT_EQ(image.Get(13), 0);
}

TEST(RegisterImageTest, RejectsBadImages) {
  // 11 and 6251 lie one step outside registers 12 and 6250, which the test above accepts. 70000
  // does not fit in 16 bits, so the error is about the number and not about the blocks.
  const BadInputCase cases[] = {
      {R"([275])", "JSON object"},
      {R"({"11": 1})", "outside the read blocks"},
      {R"({"6251": 1})", "outside the read blocks"},
      {R"({"70000": 1})", "not a register number"},
      {R"({"12": "275"})", "whole number"},
  };
  for (const BadInputCase& c : cases) {
    ExpectRejected(ParseRegisterImage, c);
  }
}

TEST(ScenarioPlayerTest, ClockStartsAtFirstRequestAndRunsScaled) {
  const char* json = R"({"steps": [{"at": 0, "ramp": {"314": [0, 1000, 100]}}]})";
  // The last argument is the time scale: one second of the clock plays ten seconds of the
  // scenario.
  ScenarioPlayer player(ParseScenario(json), RegisterImage{}, 10.0);
  const ScenarioPlayer::Clock::time_point first{std::chrono::seconds(500)};
  // An arbitrary moment: the first call of At sets time 0, so that call has to come before the
  // later ones.
  EXPECT_EQ(player.At(first).Get(314), 0);
  // 2 s at scale 10 is 20 s into a 100 s ramp to 1000, hence 200. In the next check 20 s become
  // 200 s, past the ramp's end, so the last value is held.
  EXPECT_EQ(player.At(first + std::chrono::seconds(2)).Get(314), 200);
  EXPECT_EQ(player.At(first + std::chrono::seconds(20)).Get(314), 1000);
}

TEST(ScenarioPlayerTest, WithoutScenarioServesTheBase) {
  RegisterImage base;
  base.Set(162, 7);
  // With no scenario there is nothing to play, and the base is served whatever time is asked for,
  // so the real clock can be used below.
  ScenarioPlayer player(std::nullopt, base, 1.0);
  EXPECT_EQ(player.At(ScenarioPlayer::Clock::now()).Get(162), 7);
}

}  // namespace
