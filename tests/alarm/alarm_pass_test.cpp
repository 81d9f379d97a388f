/*
 * Runs the device's threshold pass against a recording host and examines the checks it makes:
 * their ids, order, sequence numbers and values. Tests write raw values into device.data, run the
 * pass and read back the recorded calls. The first three checks are running, manual and battery
 * voltage, and the alarm word points follow. The pass takes its numbers from check_index and may
 * raise report_pending at the end, so both are set before each run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "device_fixture.h"

namespace {

// One check as a fixture line: seq | call | id | code | category | description | value;
// analog checks have no code or category ("-").
std::string Line(const HostCall& call) {
  std::ostringstream line;
  const bool is_bool = call.op == "CheckThresholdBool";
  line << call.seq << " | " << (is_bool ? "bool" : "analog") << " | " << call.id << " | ";
  if (is_bool) {
    line << call.code << " | " << call.category << " | " << call.description << " | "
         << (call.value != 0.0 ? "true" : "false");
  } else {
    line << "- | - | " << call.description << " | " << call.value;
  }
  return line.str();
}

// Loads the expected lines, skipping blank ones and those starting with #. Without
// IGNTC_SOURCE_DIR the tests must run from the source root. A missing file fails the test but
// still returns an empty list.
std::vector<std::string> FixtureLines(const std::string& name) {
  const char* root = std::getenv("IGNTC_SOURCE_DIR");
  std::ifstream file(std::string(root != nullptr ? root : ".") + "/tests/alarm/data/" + name);
  EXPECT_TRUE(file.good()) << name;
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line[0] != '#') {
      lines.push_back(line);
    }
  }
  return lines;
}

class AlarmPassTest : public DeviceTest {
 protected:
  // Runs the pass as a round completion does, and returns its checks.
  std::vector<HostCall> Pass() {
    // The host appends to its list, so calls of an earlier pass have to go first.
    host.calls.clear();
    device.check_index = 1;
    device.report_pending = false;
    device.RunCheckThreshold();
    return host.calls;
  }

  // The conditions of the points whose ids start with prefix.
  std::vector<bool> Conditions(const std::vector<HostCall>& checks, const std::string& prefix) {
    std::vector<bool> conditions;
    for (const HostCall& check : checks) {
      // Searching backwards from position 0 can match only there, which makes this a starts-with
      // test.
      if (check.id.rfind(prefix, 0) == 0) {
        conditions.push_back(check.value != 0.0);
      }
    }
    return conditions;
  }
};

TEST_F(AlarmPassTest, ZeroRecordGivesTheGoldenChecks) {
  std::vector<std::string> lines;
  for (const HostCall& check : Pass()) {
    lines.push_back(Line(check));
    if (check.op == "CheckThresholdBool") {
      EXPECT_EQ(check.kind, 1) << check.id;
    }
  }
  EXPECT_EQ(lines, FixtureLines("zero_record_checks.txt"));
  // 345 checks numbered from 1 leave 346 as the next number. The flag is raised because a zero
  // engine_state is not 1.
  EXPECT_EQ(device.check_index, 346);
  EXPECT_TRUE(device.report_pending);
}

struct WordCase {
  std::uint16_t word;
  std::vector<bool> expected;  // low_1, low_3, high_1, high_3
};

// In each byte the _1 point needs its bit 1 set and bit 0 clear, while the _3 point follows bit 6
// whatever bit 7 holds. So 0x0002 raises low_1 but 0x0003 does not, and 0xFFFF raises just the two
// _3 points.
TEST_F(AlarmPassTest, AlarmWordBitsDecodeToFourPoints) {
  const WordCase cases[] = {
      {0x0002, {true, false, false, false}},  {0x0006, {true, false, false, false}},
      {0x0003, {false, false, false, false}}, {0x0007, {false, false, false, false}},
      {0x0040, {false, true, false, false}},  {0x00C0, {false, true, false, false}},
      {0x0080, {false, false, false, false}}, {0x0200, {false, false, true, false}},
      {0x0600, {false, false, true, false}},  {0x0300, {false, false, false, false}},
      {0x0700, {false, false, false, false}}, {0x4000, {false, false, false, true}},
      {0xC000, {false, false, false, true}},  {0x8000, {false, false, false, false}},
      {0x3838, {false, false, false, false}},  // bits 3-5 and 11-13 only
      {0x4242, {true, true, true, true}},      // bits 1, 6, 9, 14
      {0xFFFF, {false, true, false, true}},
  };
  for (const WordCase& c : cases) {
    device.data.alarm1[0] = c.word;
    EXPECT_EQ(Conditions(Pass(), "igntc_alarm1_0_"), c.expected) << std::hex << c.word;
  }
}

TEST_F(AlarmPassTest, EachWordDrivesOnlyItsOwnPoints) {
  auto* const record = reinterpret_cast<unsigned char*>(&device.data);
  const std::size_t first_word = offsetof(Igntc_Data_t, alarm1);
  const std::vector<HostCall> zero = Pass();
  std::vector<std::string> word_ids;  // point id stem of each word, in order
  // Skips the running, manual and battery checks, which belong to no alarm word.
  for (std::size_t i = 3; i < zero.size(); ++i) {
    // Starting three characters from the end steps over the last underscore, so
    // igntc_alarm1_0_low_1 is cut to igntc_alarm1_0.
    const std::string stem = zero[i].id.substr(0, zero[i].id.rfind("_", zero[i].id.size() - 3));
    if (word_ids.empty() || word_ids.back() != stem) {
      word_ids.push_back(stem);
    }
  }
  // This fits the 345 checks: three leading ones, 85 words with four points and the fuel word with
  // two.
  ASSERT_EQ(word_ids.size(), 86U);
  for (std::size_t w = 0; w < word_ids.size(); ++w) {
    // Clears the alarm words alone, which must lie in the record without gaps and in the order of
    // their checks.
    std::memset(record + first_word, 0, 2 * word_ids.size());
    // Raises all four points of a word, as the decoding test shows.
    const std::uint16_t pattern = 0x4242;
    std::memcpy(record + first_word + 2 * w, &pattern, sizeof pattern);
    for (const HostCall& check : Pass()) {
      if (check.id.rfind("igntc_alarm", 0) == 0) {
        // The added underscore keeps a stem ending in _1 from also matching word _10.
        const bool own = check.id.rfind(word_ids[w] + "_", 0) == 0;
        EXPECT_EQ(check.value != 0.0, own) << check.id << " with word " << word_ids[w] << " set";
      }
    }
  }
}

TEST_F(AlarmPassTest, FuelWordHasHighSidePointsOnly) {
  for (const std::uint16_t word :
       {std::uint16_t{0x00FF}, std::uint16_t{0x0042}, std::uint16_t{0x4242}}) {
    device.data.alarm2[1] = word;
    std::vector<HostCall> fuel;
    for (const HostCall& check : Pass()) {
      if (check.id.rfind("igntc_alarm2_1_", 0) == 0) {
        fuel.push_back(check);
      }
    }
    ASSERT_EQ(fuel.size(), 2U);
    EXPECT_EQ(fuel[0].id, "igntc_alarm2_1_high_1");
    EXPECT_EQ(fuel[0].seq, 32);
    EXPECT_EQ(fuel[1].id, "igntc_alarm2_1_high_3");
    EXPECT_EQ(fuel[1].seq, 33);
    // A non-zero high byte stands for both points only because that byte is 0x42 here; it is not
    // the general decoding rule.
    const bool high_set = (word & 0xFF00) != 0;
    EXPECT_EQ(fuel[0].value != 0.0, high_set);
    EXPECT_EQ(fuel[1].value != 0.0, high_set);
  }
}

// Expected results for one pair of states. In the cases below only engine_state 7 counts as
// running, every control_mode but 2 counts as manual, and every engine_state but 1 raises
// report_pending, whatever the mode.
struct StatusCase {
  std::uint16_t engine_state;
  std::uint16_t control_mode;
  bool running;
  bool manual;
  bool report_pending;
};

TEST_F(AlarmPassTest, StatusPointsAndTheClosingRule) {
  const StatusCase cases[] = {
      {1, 2, false, false, false}, {7, 2, true, false, true},     {2, 1, false, true, true},
      {0, 0, false, true, true},   {65535, 7, false, true, true}, {1, 65535, false, true, false},
  };
  for (const StatusCase& c : cases) {
    device.data.engine_state = c.engine_state;
    device.data.control_mode = c.control_mode;
    const std::vector<HostCall> checks = Pass();
    EXPECT_EQ(checks[0].value != 0.0, c.running) << c.engine_state;
    EXPECT_EQ(checks[1].value != 0.0, c.manual) << c.control_mode;
    EXPECT_EQ(device.report_pending, c.report_pending) << c.engine_state;
  }
}

TEST_F(AlarmPassTest, ClosingRuleNeverClearsAPendingReport) {
  // State 1 does not raise the flag itself, so a flag still set afterwards was kept. Pass() would
  // reset it, hence the direct call.
  device.data.engine_state = 1;
  host.calls.clear();
  device.check_index = 1;
  device.report_pending = true;
  device.RunCheckThreshold();
  EXPECT_TRUE(device.report_pending);
}

TEST_F(AlarmPassTest, BatteryIsReportedInVolts) {
  for (const auto& [raw, volts] :
       {std::pair<std::uint16_t, double>{275, 27.5}, {65535, 6553.5}, {1, 0.1F}}) {
    device.data.battery_voltage = raw;
    const HostCall battery = Pass()[2];
    EXPECT_EQ(battery.op, "CheckThreshold");
    // Repeats the division in float, because 1 / 10 in float, widened to double, is not the double
    // 0.1.
    EXPECT_EQ(battery.value, static_cast<double>(static_cast<float>(raw) / 10.0F)) << raw;
    EXPECT_NEAR(battery.value, volts, 1e-6);
  }
}

TEST_F(AlarmPassTest, SequenceNumbersWrapAtSixteenBits) {
  host.calls.clear();
  // Two numbers remain before the wrap, so the call at index n carries n - 2 from index 2 on: the
  // last, at index 344, gets 342 and the next number is 343.
  device.check_index = 65534;
  device.RunCheckThreshold();
  ASSERT_EQ(host.calls.size(), 345U);
  EXPECT_EQ(host.calls[0].seq, 65534);
  EXPECT_EQ(host.calls[1].seq, 65535);
  EXPECT_EQ(host.calls[2].seq, 0);
  EXPECT_EQ(host.calls[3].seq, 1);
  EXPECT_EQ(host.calls.back().seq, 342);
  EXPECT_EQ(device.check_index, 343);
}

TEST_F(AlarmPassTest, HostExceptionEndsThePassAtThatCheck) {
  int made = 0;
  host.on_call = [&made](const HostCall&) {
    if (++made == 100) {
      throw std::runtime_error("threshold service failed");
    }
  };
  // State 7 would raise report_pending at the end of a full pass, so the flag staying false shows
  // that the closing rule was not reached.
  device.data.engine_state = 7;
  device.check_index = 1;
  device.report_pending = false;
  EXPECT_THROW(device.RunCheckThreshold(), std::runtime_error);
  EXPECT_EQ(host.calls.size(), 100U);
  // The hundredth check had already taken number 100 when the host threw, so the index stands at
  // 101.
  EXPECT_EQ(device.check_index, 101);
  EXPECT_FALSE(device.report_pending);
}

}  // namespace
