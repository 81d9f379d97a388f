/*
 * Runs devhost as a separate process against a Modbus slave and checks what it leaves behind: its
 * exit status, event file, history database and console output. The slave is either a libmodbus
 * peer on one end of a socat line, with devhost on the other end, or the simulator on a port of
 * its own. The serving side is set up first, because its port name goes on devhost's command line.
 * Most checks filter the parsed event file by kind and compare the result with the register image
 * that was served, or with what another output recorded for the same rounds.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "devhost_harness.h"
#include "libmodbus_peer.h"
#include "services/history_store.h"
#include "temp_dir.h"

namespace {

using std::chrono::seconds;

// High enough to keep the block at 6247 mapped; the exception test passes 6247 instead to cut that
// block off.
constexpr std::uint16_t kAllRegisters = 7000;

TEST(DevhostPeer, PublishesWhatLibmodbusServesByteExact) {
  const RegisterValues image = PatternImage();
  // The line is declared before the peer that opens it, so on leaving the test the peer is
  // destroyed first.
  SocatLine line;
  LibmodbusPeer peer(line.a(), image, kAllRegisters);
  const std::string events = TempPath("peer-events.jsonl");
  const RunResult run = RunToEnd(DevhostCommand({"--port", line.b(), "--device-id", "7", "--rounds",
                                                 "3", "--interval", "0", "--events", events}));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;

  const std::vector<Json::Value> all = ReadEvents(events);
  const std::vector<Json::Value> publishes = EventsOf(all, "publish");
  ASSERT_EQ(publishes.size(), 3U);
  const std::vector<unsigned char> expected = ExpectedRegisterBytes(image);
  for (std::size_t i = 0; i < publishes.size(); ++i) {
    EXPECT_EQ(publishes[i]["device"].asUInt(), 7U);
    EXPECT_EQ(publishes[i]["round"].asUInt64(), i + 1);
    EXPECT_EQ(publishes[i]["data_id"].asInt(), 5077);
    const std::vector<unsigned char> record = RecordOf(publishes[i]);
    ASSERT_EQ(record.size(), 287U);
    // The record opens with the device id as four bytes, low byte first: id 7 gives 7, 0, 0, 0.
    EXPECT_EQ(std::vector<unsigned char>(record.begin(), record.begin() + 4),
              (std::vector<unsigned char>{7, 0, 0, 0}));
    // Bytes 4 to 279 hold the register data: 276 bytes, or 138 registers of two bytes each.
    EXPECT_EQ(std::vector<unsigned char>(record.begin() + 4, record.begin() + 280), expected);
  }
  const std::vector<Json::Value> checks = EventsOf(all, "check");
  ASSERT_EQ(checks.size(), 3U * 345U);
  EXPECT_EQ(checks[0]["round"].asUInt64(), 1U);
  EXPECT_EQ(checks.back()["round"].asUInt64(), 3U);
  EXPECT_EQ(checks.back()["id"].asString(), "igntc_alarm5_3_high_3");
  // The sequence number restarts with each round: the last of the 1035 checks carries 345, not
  // 1035.
  EXPECT_EQ(checks.back()["seq"].asInt(), 345);
  const std::vector<Json::Value> values = EventsOf(all, "values");
  ASSERT_EQ(values.size(), 3U);
  // Voltage is taken as unsigned, while RPM below goes through a signed 16-bit value, so a
  // register holding 65535 would be expected as -1.
  EXPECT_EQ(values[0]["values"]["Gen_V_L1_N"].asFloat(), static_cast<float>(image.at(248)));
  EXPECT_EQ(values[0]["values"]["RPM"].asFloat(),
            static_cast<float>(static_cast<std::int16_t>(image.at(314))));
  EXPECT_TRUE(EventsOf(all, "error").empty());
}

TEST(DevhostPeer, ExceptionRepliesReachOnError) {
  SocatLine line;
  LibmodbusPeer peer(line.a(), PatternImage(), 6247);  // the last block is unmapped
  const std::string events = TempPath("exception-events.jsonl");
  ChildProcess devhost(
      DevhostCommand({"--port", line.b(), "--interval", "0.2", "--events", events}));
  std::vector<Json::Value> errors;
  // Without --rounds devhost keeps polling, so the test watches the event file for up to 5 seconds
  // (100 waits of 50 ms) and stops at the first error.
  for (int i = 0; i < 100 && errors.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    errors = EventsOf(ReadEvents(events), "error");
  }
  // Ends the child before the assertion below can leave the test; Stderr() and the last event
  // check then see a finished run.
  const int status = devhost.Finish(SIGTERM, seconds(5));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0]["kind"].asString(), "exception");
  EXPECT_NE(errors[0]["message"].asString().find("6247"), std::string::npos);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(devhost.Stderr().find("SPModbus get error"), std::string::npos);
  // One refused block withholds the whole round: the blocks that were answered are not published
  // on their own.
  EXPECT_TRUE(EventsOf(ReadEvents(events), "publish").empty());
}

TEST(DevhostSimulator, StoresEveryPublishedRecordAsHistory) {
  const RegisterValues image = PatternImage();
  RunningSim sim({"--registers", WriteTempFile("image.json", ImageJson(image))});
  const std::string events = TempPath("history-events.jsonl");
  const std::string history = TempPath("history.db");
  const RunResult run =
      RunToEnd(DevhostCommand({"--port", sim.port(), "--device-id", "3", "--rounds", "4",
                               "--interval", "0", "--events", events, "--history", history}));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;

  const std::vector<Json::Value> publishes = EventsOf(ReadEvents(events), "publish");
  // Opened only after devhost has exited, so the four rounds are complete in the database.
  services::HistoryStore store(services::HistoryOptions{history});
  const std::vector<services::HistoryRow> rows = store.Rows(3);
  // Must hold before the loop, which pairs row i with publish event i and so also checks that rows
  // come back in publishing order.
  ASSERT_EQ(rows.size(), publishes.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].data_id, 5077);
    EXPECT_EQ(rows[i].record, RecordOf(publishes[i]));
  }
  EXPECT_EQ(EventsOf(ReadEvents(events), "history").size(), 4U);
}

// A restart keeps the events written before it; every line carries its time.
TEST(DevhostSimulator, EventsFileIsAppendedAndTimed) {
  RunningSim sim({});
  const std::string events = TempPath("appended.jsonl");
  const std::string plugin_log = TempPath("plugin.log");
  for (int run_number = 0; run_number < 2; ++run_number) {
    const RunResult run =
        RunToEnd(DevhostCommand({"--port", sim.port(), "--rounds", "1", "--interval", "0",
                                 "--events", events, "--plugin-log", plugin_log}));
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
    EXPECT_EQ(run.err.find("rvSize"), std::string::npos) << "the plug-in's lines go to its log";
  }
  const std::vector<Json::Value> all = ReadEvents(events);
  EXPECT_EQ(EventsOf(all, "publish").size(), 2U) << "both runs' rounds";
  const std::vector<Json::Value> states = EventsOf(all, "state");
  // Two state changes a run. The third is "no data yet" again, since a new process does not take
  // the earlier run's events as its own data.
  ASSERT_EQ(states.size(), 4U);
  EXPECT_EQ(states[0]["state"].asString(), "no data yet");
  EXPECT_EQ(states[1]["state"].asString(), "current");
  EXPECT_EQ(states[2]["state"].asString(), "no data yet");
  // The whole string must match: three digits of milliseconds, then a numeric offset such as
  // +02:00; a trailing Z would fail.
  for (const Json::Value& event : all) {
    EXPECT_TRUE(
        std::regex_match(event["time"].asString(),
                         std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")))
        << event.toStyledString();
  }
  // Shows that the plug-in did write the line, so its absence from standard error above means it
  // was redirected.
  EXPECT_NE(ReadBytes(plugin_log).find("rvSize is 0"), std::string::npos);
}

TEST(DevhostSimulator, ReadableLogShowsEachRoundWithItsTimeAndUnits) {
  RunningSim sim(
      {"--registers", WriteTempFile("view.json", R"({"162": 7, "12": 275, "248": 231})")});
  const RunResult run =
      RunToEnd(DevhostCommand({"--port", sim.port(), "--rounds", "2", "--interval", "0"}));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
  // Piped, the view is a log; the device is named as configured.
  const std::string name = "device 1 (" + sim.port() + " slave 1)";
  EXPECT_NE(run.out.find(name + " no data yet\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(name + " current\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(name + " round 2: engine running (7)"), std::string::npos) << run.out;
  // Register 12 counts tenths of a volt, so 275 reads as 27.5 V; register 248 is in whole volts
  // and 231 stays 231 V.
  EXPECT_NE(run.out.find("battery 27.5 V"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Generator voltage L1-N 231 V"), std::string::npos) << run.out;
  // Two rounds make 18 frames each way, that is nine requests and nine replies a round.
  EXPECT_NE(run.out.find(name + " frames: sent 18, received 18"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(name + " status: Engine started"), std::string::npos) << run.out;
  // Every line starts with its local time.
  std::istringstream lines(run.out);
  // An empty line would fail too, as the pattern needs a time followed by a space.
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(std::regex_search(
        line, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d )")))
        << line;
  }
  // The plug-in's own lines go to standard error.
  EXPECT_EQ(run.out.find("rvSize is"), std::string::npos);
  EXPECT_NE(run.err.find("rvSize is 0"), std::string::npos);
}

}  // namespace
