/*
 * Tests the services one device calls during its cycle: sending a record, checking thresholds,
 * saving history and reporting values. The fixture wires them to a recording sink and a publish
 * store, and each test calls them in the order of a cycle, then reads the events back. One test
 * has the sink take every kind, the other only alarms, which separates the events from the state
 * kept regardless of them.
 */
#include "hosting/host_services.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "one_block_device.h"
#include "recording_sink.h"
#include "small_profile.h"

namespace {

const std::string kNotReady =
    "\xE6\x95\xB0\xE6\x8D\xAE\xE6\x9C\xAA\xE5\xB0\xB1\xE7\xBB\xAA";  // 数据未就绪

// The services of device 4 with the small profile, without history.
class HostServicesTest : public ::testing::Test {
 protected:
  RecordingSink events;
  services::PublishStore published;
  const hosting::HostServices::Shared shared{events, published, nullptr};
  const profile::DeviceProfile small = SmallProfile();
  const hosting::HistoryQueue::Clock::time_point now{};
  // Built from the members above, which are initialized in the order they are declared, so it has
  // to stay below them.
  hosting::HostServices host{4, {}, shared, small, now};
  OneBlockDevice device;
  const unsigned char record[3] = {1, 2, 3};
};

TEST_F(HostServicesTest, ValuesCarryTheRoundTheRaisedAlarmsAndTheLineCounters) {
  host.SendSP(device, 5077, record, sizeof record, false);
  host.CheckThresholdBool(device, 0, "run", "0x01", "alarm", "running", true, 1);
  // No history file: nothing stored, nothing said.
  host.SaveDeviceHistory(device, record, sizeof record);
  rtu::Counters counters;
  counters.requests_sent = 9;
  counters.replies_received = 8;
  host.ReportValues(device, counters);

  EXPECT_EQ(events.Order(), (std::vector<std::string>{"publish", "check", "alarm", "values"}));
  const std::vector<services::ValuesEvent> values = events.Of<services::ValuesEvent>();
  ASSERT_EQ(values.size(), 1U);
  EXPECT_EQ(values[0].device, 4U);
  EXPECT_EQ(values[0].round, 1U);
  EXPECT_EQ(values[0].active_alarms, (std::vector<std::string>{"running"}));
  EXPECT_EQ(values[0].counters.requests_sent, 9U);
  EXPECT_EQ(values[0].counters.replies_received, 8U);
  ASSERT_EQ(values[0].values.size(), 2U);
  EXPECT_EQ(values[0].values[0].name, "Speed");
  EXPECT_EQ(values[0].values[1].name, "Load");
  for (const services::NamedValue& named : values[0].values) {
    // The device refuses every name, so a value holds the text of the refusal instead of a number;
    // get_if gives null for anything else.
    const auto* refusal = std::get_if<std::string>(&named.value);
    ASSERT_NE(refusal, nullptr) << named.name;
    EXPECT_EQ(*refusal, kNotReady) << named.name;
  }
}

// What no sink takes is not made: the only events are those asked for.
TEST_F(HostServicesTest, MakesOnlyTheKindsItsSinkTakes) {
  events.takes = {"alarm"};
  host.SendSP(device, 5077, record, sizeof record, false);
  EXPECT_TRUE(host.CheckThresholdBool(device, 0, "run", "0x01", "alarm", "running", true, 1));
  // The checks still return their result though no "check" event is made for them.
  EXPECT_FALSE(host.CheckThreshold(device, "battery", "", 24.0F, 2));
  host.ReportValues(device, rtu::Counters{});

  EXPECT_EQ(events.Order(), std::vector<std::string>{"alarm"});
  EXPECT_EQ(device.rule_values.size(), 1U) << "the raised alarm is kept for the device";
  EXPECT_EQ(host.Rounds(), 1U) << "the round is counted whether or not it is reported";
  // SendSP stores the record for later readers even when no sink takes "publish".
  EXPECT_NE(published.Latest(4), nullptr);
}

}  // namespace
