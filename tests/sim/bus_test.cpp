// Several slaves on one line: each its own controller, absent addresses silent.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "sim/json_input.h"
#include "sim/options_parser.h"
#include "sim_harness.h"

namespace {

using std::chrono::milliseconds;

// PatternImage with every value shifted by the slave, so no two slaves serve alike.
RegisterValues SlaveImage(int slave) {
  RegisterValues image = PatternImage();
  for (auto& [reg, value] : image) {
    value = static_cast<std::uint16_t>(value + 1000 * slave);
  }
  return image;
}

std::string SlaveImageFile(int slave) {
  return WriteTempFile("slave" + std::to_string(slave) + ".json", ImageJson(SlaveImage(slave)));
}

TEST(BusTest, AnswersOnlyTheAddressesItServes) {
  RunningSim sim({"--slave", "1,2,5", "--registers", SlaveImageFile(0)});
  for (int address = 1; address <= 6; ++address) {
    ModbusClient client(sim.port(), milliseconds(200), address);
    const bool served = address == 1 || address == 2 || address == 5;
    EXPECT_EQ(client.Read(12, 6).error, served ? 0 : ETIMEDOUT) << "slave " << address;
  }
}

// A request for an absent slave costs nothing: the next request, for a present
// slave and sent at once, is answered.
TEST(BusTest, AnAbsentSlaveDoesNotSwallowTheNextRequest) {
  RunningSim sim({"--slave", "1", "--registers", SlaveImageFile(1)});
  ModbusClient absent(sim.port(), milliseconds(20), 9);
  ModbusClient present(sim.port(), milliseconds(500), 1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(absent.Read(162, 1).error, ETIMEDOUT);
    EXPECT_EQ(present.Read(162, 1).values, std::vector<std::uint16_t>{SlaveImage(1).at(162)})
        << "round " << i;
  }
}

class BusConfigTest : public testing::Test {
 protected:
  // 1 and 2 serve their own images, 3 is silent, 4 slow, 5 corrupts, 6 plays
  // the built-in day from 0 like slave 1 would without an image.
  std::string log_ = TempPath("served.jsonl");
  std::string config_ = WriteTempFile("bus.json", R"({"slaves": [
      {"slave": 1, "registers": ")" + SlaveImageFile(1) +
                                                      R"("},
      {"slave": "2", "registers": ")" + SlaveImageFile(2) +
                                                      R"("},
      {"slave": 3, "drop-rate": 1},
      {"slave": 4, "registers": ")" + SlaveImageFile(4) +
                                                      R"(", "delay-ms": 400},
      {"slave": 5, "registers": ")" + SlaveImageFile(5) +
                                                      R"(", "corrupt-rate": 1.0}]})");
};

TEST_F(BusConfigTest, EachSlaveHasItsOwnImageAndFaults) {
  RunningSim sim({"--config", config_, "--serve-log", log_, "--seed", "1"});
  // Every master end stays open, so a late reply is not lost with its reader.
  std::map<int, std::unique_ptr<ModbusClient>> clients;
  for (int slave = 1; slave <= 5; ++slave) {
    clients[slave] = std::make_unique<ModbusClient>(sim.port(), milliseconds(500), slave);
  }
  const auto read = [&](int slave, milliseconds timeout) {
    modbus_t* ctx = clients.at(slave)->get();
    modbus_set_response_timeout(ctx, 0, static_cast<std::uint32_t>(timeout.count()) * 1000u);
    return clients.at(slave)->Read(248, 67);
  };
  for (const int slave : {1, 2}) {
    const ModbusClient::Reading reading = read(slave, milliseconds(500));
    ASSERT_EQ(reading.error, 0) << "slave " << slave;
    EXPECT_EQ(reading.values[0], SlaveImage(slave).at(248)) << "slave " << slave;
    EXPECT_EQ(reading.values[66], SlaveImage(slave).at(314)) << "slave " << slave;
  }
  EXPECT_EQ(read(3, milliseconds(300)).error, ETIMEDOUT);
  EXPECT_EQ(read(5, milliseconds(500)).error, EMBBADCRC);
  // The slow slave misses a short time-out; the others answer meanwhile.
  EXPECT_EQ(read(4, milliseconds(100)).error, ETIMEDOUT);
  EXPECT_EQ(read(1, milliseconds(200)).error, 0) << "slave 1 while slave 4 is slow";
  std::this_thread::sleep_for(milliseconds(500));  // slave 4's late reply goes by
  const ModbusClient::Reading slow = read(4, milliseconds(1000));
  ASSERT_EQ(slow.error, 0);
  EXPECT_EQ(slow.values[0], SlaveImage(4).at(248));
  std::this_thread::sleep_for(milliseconds(500));  // the reply to that read goes out too
  sim.Stop(SIGTERM);

  // The log names the slave of each reply sent intact, with its own values.
  std::ifstream file(log_);
  std::vector<int> slaves;
  for (std::string line; std::getline(file, line);) {
    const Json::Value reply = sim::ParseJson(line);
    const int slave = reply["slave"].asInt();
    slaves.push_back(slave);
    EXPECT_EQ(reply["values"][0].asUInt(), SlaveImage(slave).at(248)) << line;
  }
  EXPECT_EQ(slaves, (std::vector<int>{1, 2, 1, 4, 4}));
}

// Without files each slave plays the built-in day, offset by its share of the
// 120 s day: slaves 1-3 of four start at 0, 30 and 60 s; 4 is told to start at 0.
TEST(BusDayTest, SlavesPlayTheDayAtTheirOwnTimes) {
  const std::string config =
      WriteTempFile("bus.json", R"({"slaves": [{"slave": 4, "time-offset": 0}]})");
  RunningSim sim({"--slave", "1-4", "--config", config});
  const struct {
    int slave;
    std::uint16_t engine_state;  // 162
    std::uint16_t control_mode;  // 167
    std::uint16_t current_l1;    // 257
  } kCases[] = {
      {1, 1, 2, 0},
      {2, 7, 1, 120},
      {3, 7, 2, 120},
      {4, 1, 2, 0},
  };
  for (const auto& c : kCases) {
    ModbusClient client(sim.port(), milliseconds(500), c.slave);
    // First the current, which ramps from 60 s on: the slave's clock starts now.
    EXPECT_EQ(client.Read(257, 1).values, std::vector<std::uint16_t>{c.current_l1})
        << "slave " << c.slave;
    EXPECT_EQ(client.Read(162, 1).values, std::vector<std::uint16_t>{c.engine_state})
        << "slave " << c.slave;
    EXPECT_EQ(client.Read(167, 1).values, std::vector<std::uint16_t>{c.control_mode})
        << "slave " << c.slave;
  }
}

// How --slave, --config and the per-slave flags combine.
TEST(BusOptionsTest, ConfigEntriesOverrideTheFlagsForTheirSlaves) {
  const sim::ParsedOptions parsed =
      sim::ParseOptions({"--slave", "1-3", "--drop-rate", "0.1", "--delay-ms", "5"});
  ASSERT_EQ(parsed.error, "");
  const auto slaves = sim::ServedSlaves(parsed, R"({"slaves": [
      {"slave": "3,7", "drop-rate": 0.5, "registers": "seven.json"},
      {"slave": 9, "time-offset": 12.5}]})");
  ASSERT_EQ(slaves.size(), 5U);
  const struct {
    int slave;
    double drop_rate;
    const char* registers;
    double time_offset;  // -1: unset
  } kExpected[] = {
      {1, 0.1, "", -1},           {2, 0.1, "", -1},   {3, 0.5, "seven.json", -1},
      {7, 0.5, "seven.json", -1}, {9, 0.1, "", 12.5},
  };
  for (const auto& e : kExpected) {
    const sim::SlaveSettings& settings = slaves.at(e.slave);
    EXPECT_EQ(settings.faults.drop_rate, e.drop_rate) << e.slave;
    EXPECT_EQ(settings.faults.delay_ms, 5) << e.slave;
    EXPECT_EQ(settings.registers_file, e.registers) << e.slave;
    EXPECT_EQ(settings.time_offset.value_or(-1), e.time_offset) << e.slave;
  }
  EXPECT_EQ(sim::ServedSlaves(sim::ParseOptions({}), "").size(), 1U) << "slave 1 by default";
  EXPECT_EQ(sim::ServedSlaves(sim::ParseOptions({}), R"({"slaves": [{"slave": 4}]})").count(1), 0U)
      << "a config alone names the slaves";
}

TEST(BusOptionsTest, RefusesConfigsThatDoNotHoldTogether) {
  const struct {
    const char* config;
    const char* complaint;
  } kCases[] = {
      {R"({"slaves": []})", "at least one"},
      {R"({"devices": [{"slave": 1}]})", "at least one"},
      {R"({"slaves": [{"drop-rate": 1}]})", "\"slave\""},
      {R"({"slaves": [{"slave": 1}, {"slave": "1-2"}]})", "named twice"},
      {R"({"slaves": [{"slave": 1, "port": "/dev/ttyS0"}]})", "not a per-slave setting"},
      {R"({"slaves": [{"slave": 1, "drop-rate": 2}]})", "drop-rate"},
      {R"({"slaves": [{"slave": 1, "drop-rate": true}]})", "number or a string"},
      {R"({"slaves": [{"slave": 0}]})", "addresses"},
      {R"({"slaves": [{"slave": 1, "silence-after": 3}]})", "go together"},
  };
  for (const auto& c : kCases) {
    try {
      sim::ServedSlaves(sim::ParseOptions({}), c.config);
      ADD_FAILURE() << c.config << " accepted";
    } catch (const sim::FormatError& error) {
      EXPECT_NE(std::string(error.what()).find(c.complaint), std::string::npos)
          << c.config << ": " << error.what();
    }
  }
}

}  // namespace
