// --serve-log: what the simulator says it sent.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "sim/holding_registers.h"
#include "sim/json_input.h"
#include "sim_harness.h"

namespace {

// The system clock is used since its epoch is fixed, which lets times from two processes be
// compared.
double UnixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::vector<Json::Value> LogLines(const std::string& path) {
  // A file that does not exist gives no lines, the same result as an empty one.
  std::ifstream file(path);
  std::vector<Json::Value> lines;
  for (std::string line; std::getline(file, line);) {
    lines.push_back(sim::ParseJson(line));
  }
  return lines;
}

class ServeLogTest : public testing::Test {
 protected:
  // Members are initialised in this order, and the image file is written from image_, so image_
  // must stay first.
  RegisterValues image_ = PatternImage();
  std::string image_file_ = WriteTempFile("image.json", ImageJson(image_));
  std::string log_ = TempPath("served.jsonl");
};

TEST_F(ServeLogTest, LogsEveryReplyAsTheMasterGotIt) {
  const double before = UnixNow();
  std::vector<ModbusClient::Reading> readings;
  {
    // The simulator lives in an inner block so that it is gone before the log is read.
    RunningSim sim({"--registers", image_file_, "--serve-log", log_});
    ModbusClient client(sim.port(), std::chrono::seconds(1));
    for (const sim::RegisterRange& range : sim::kHoldingRegisters) {
      readings.push_back(client.Read(range.first, range.count));
      ASSERT_EQ(readings.back().error, 0);
    }
    // Register 100 lies in no range, so the reply is an exception; the line count below fails if
    // it was logged.
    EXPECT_EQ(client.Read(100, 1).error, EMBXILADD);  // an exception carries no values
  }
  const double after = UnixNow();

  const std::vector<Json::Value> lines = LogLines(log_);
  // Stops on a wrong count, since r also indexes the ranges and the readings.
  ASSERT_EQ(lines.size(), sim::kHoldingRangeCount);
  for (std::size_t r = 0; r < lines.size(); ++r) {
    const Json::Value& line = lines[r];
    const sim::RegisterRange& range = sim::kHoldingRegisters[r];
    EXPECT_EQ(line["slave"].asInt(), sim::kDefaultSlave);
    EXPECT_EQ(line["start"].asUInt(), range.first);
    EXPECT_EQ(line["count"].asUInt(), range.count);
    EXPECT_GE(line["t"].asDouble(), before);
    EXPECT_LE(line["t"].asDouble(), after);
    std::vector<std::uint16_t> values;
    for (const Json::Value& value : line["values"]) {
      values.push_back(static_cast<std::uint16_t>(value.asUInt()));
    }
    EXPECT_EQ(values, readings[r].values) << "range at " << range.first;
  }
}

TEST_F(ServeLogTest, LeavesOutRepliesTheMasterCouldNotTake) {
  {
    RunningSim sim({"--registers", image_file_, "--serve-log", log_, "--corrupt-rate", "1"});
    ModbusClient client(sim.port(), std::chrono::seconds(1));
    EXPECT_EQ(client.Read(12, 6).error, EMBBADCRC);
  }
  {
    // Second run on the same log path: here the request is dropped, so there is no reply to log.
    RunningSim sim({"--registers", image_file_, "--serve-log", log_, "--drop-rate", "1"});
    ModbusClient client(sim.port(), std::chrono::milliseconds(200));
    EXPECT_EQ(client.Read(12, 6).error, ETIMEDOUT);
  }
  EXPECT_TRUE(LogLines(log_).empty());
}

}  // namespace
