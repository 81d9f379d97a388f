#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "stdout_capture.h"

namespace {

using boost::posix_time::second_clock;
using boost::posix_time::seconds;
using Monotonic = IGNTC::MonotonicClock;
using namespace std::chrono_literals;

// The device's monotonic clock while a test runs.
Monotonic::time_point fake_monotonic = Monotonic::time_point{} + std::chrono::hours(5);

// The message of the refusal, or "" when the call answered.
std::string Refusal(const IGNTC& device, const std::string& name, unsigned index = 0) {
  try {
    device.Get_Value(index, name);
    return "";
  } catch (const std::out_of_range& refused) {
    return refused.what();
  }
}

class ValueQueryTest : public DeviceTest {
 protected:
  ValueQueryTest() {
    IGNTC::monotonic_now = [] { return fake_monotonic; };
  }
  ~ValueQueryTest() override { IGNTC::monotonic_now = &Monotonic::now; }

  // A record whose queried fields all differ, as a fresh round leaves it.
  void Fresh() {
    device.data.gen_v_l1_n = 231;
    device.data.gen_v_l2_n = 232;
    device.data.gen_v_l3_n = 233;
    device.data.gen_v_l1_l2 = 401;
    device.data.gen_v_l2_l3 = 402;
    device.data.gen_v_l3_l1 = 403;
    device.data.gen_a_l1 = 11;
    device.data.gen_a_l2 = 12;
    device.data.gen_a_l3 = 13;
    device.data.rpm = 1500;
    device.data.battery_voltage = 275;
    device.data_ready = true;
    device.last_update = second_clock::local_time();
    device.monotonic_update = fake_monotonic;
  }

  // Queries with the last round age seconds back on the wall clock and
  // monotonic_age on the monotonic one, within one tick of the wall clock.
  std::string RefusalAtAge(long age, const std::string& name,
                           std::chrono::milliseconds monotonic_age = {}) {
    device.monotonic_update = fake_monotonic - monotonic_age;
    for (;;) {
      const boost::posix_time::ptime now = second_clock::local_time();
      device.last_update = now - seconds(age);
      const std::string refusal = Refusal(device, name);
      if (second_clock::local_time() == now) {
        return refusal;
      }
    }
  }
};

TEST_F(ValueQueryTest, AnswersTheTenNamesFromTheRecord) {
  Fresh();
  const std::vector<std::pair<std::string, float>> expected = {
      {"Gen_V_L1_N", 231.0F},  {"Gen_V_L2_N", 232.0F},  {"Gen_V_L3_N", 233.0F},
      {"Gen_V_L1_L2", 401.0F}, {"Gen_V_L2_L3", 402.0F}, {"Gen_V_L3_L1", 403.0F},
      {"Gen_A_L1", 11.0F},     {"Gen_A_L2", 12.0F},     {"Gen_A_L3", 13.0F},
      {"RPM", 1500.0F}};
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(device.Get_Value(0, name), value) << name;
    EXPECT_EQ(device.Get_Value(12345, name), value) << name;
  }
}

TEST_F(ValueQueryTest, FullWordsAreUnsignedExceptRpm) {
  Fresh();
  device.data.gen_a_l1 = 0xFFFF;
  device.data.rpm = static_cast<std::int16_t>(-1);
  EXPECT_EQ(device.Get_Value(0, "Gen_A_L1"), 65535.0F);
  EXPECT_EQ(device.Get_Value(0, "RPM"), -1.0F);
  device.data.rpm = static_cast<std::int16_t>(-32768);
  EXPECT_EQ(device.Get_Value(0, "RPM"), -32768.0F);
}

TEST_F(ValueQueryTest, RefusesOtherNames) {
  Fresh();
  for (const char* name : {"rpm", "RPM ", "", "battery_voltage", "IGNTC_battery", "Gen_V_L1"}) {
    EXPECT_EQ(Refusal(device, name), "不支持变量") << '"' << name << '"';
  }
}

TEST_F(ValueQueryTest, NotReadyComesFirst) {
  for (const char* name : {"RPM", "unknown"}) {
    EXPECT_EQ(Refusal(device, name), "数据未就绪") << name;
  }
}

TEST_F(ValueQueryTest, EitherAgeOverAMinuteIsStale) {
  Fresh();
  const struct {
    long wall_age;
    std::chrono::milliseconds monotonic_age;
    const char* refusal;
  } cases[] = {
      {60, 60s, ""},
      {61, 0s, "数据已超时"},
      {3600, 0s, "数据已超时"},
      // Both ages count whole seconds: a round every 60 s and a bit passes.
      {60, 60999ms, ""},
      {0, 61s, "数据已超时"},
      // The wall clock set back an hour (a fall-back, an NTP step) passes while
      // the device keeps answering, and no longer hides one gone silent.
      {-3600, 0s, ""},
      {-3600, 60999ms, ""},
      {-3600, 61s, "数据已超时"},
      {-3540, 7200s, "数据已超时"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RefusalAtAge(c.wall_age, "Gen_V_L1_N", c.monotonic_age), c.refusal)
        << c.wall_age << " s on the wall clock, " << c.monotonic_age.count() << " ms monotonic";
  }
  EXPECT_EQ(RefusalAtAge(61, "unknown"), "数据已超时");
  EXPECT_EQ(RefusalAtAge(0, "unknown", 61s), "数据已超时");
}

TEST_F(ValueQueryTest, RoundCompletionMakesDataReady) {
  std::vector<unsigned char> cached(sizeof(Igntc_Data_t), 0);
  cached[offsetof(Igntc_Data_t, rpm)] = 0xDC;  // 1500
  cached[offsetof(Igntc_Data_t, rpm) + 1] = 0x05;
  StdoutOf(
      [&] { EXPECT_TRUE(device.LoadFromCache(cached.data(), static_cast<int>(cached.size()))); });
  EXPECT_EQ(device.Get_Value(0, "RPM"), 1500.0F);

  // The load stamps the monotonic clock: a minute of silence later the data
  // are stale, whatever the wall clock says.
  device.last_update = second_clock::local_time() + boost::posix_time::hours(1);
  fake_monotonic += std::chrono::seconds(60);
  EXPECT_EQ(device.Get_Value(0, "RPM"), 1500.0F);
  fake_monotonic += std::chrono::seconds(1);
  EXPECT_EQ(Refusal(device, "RPM"), "数据已超时");
}

}  // namespace
