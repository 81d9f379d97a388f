// devhost through gateways on loopback: Modbus TCP (tcp://) and RTU over TCP
// (rtu+tcp://) against igntc-sim --listen, a reload of the devices on a link,
// and the bad links refused at start.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devhost_harness.h"
#include "gateway_support.h"
#include "temp_dir.h"

namespace {

// The scheme is used in two ways: as the start of the address the simulator listens on, and as the
// prefix its reported port must have.
struct LinkKind {
  const char* name;
  const char* scheme;
};

class DevhostGateway : public testing::TestWithParam<LinkKind> {};

TEST_P(DevhostGateway, TwoSlavesThroughOneLinkEachGetTheirOwnRecords) {
  RunningSim sim({"--listen", std::string(GetParam().scheme) + "127.0.0.1:0", "--config",
                  SlavesConfig({1, 2})});
  // The reported port goes into the devhost config as it is, so it has to carry the scheme that
  // selects the protocol.
  ASSERT_EQ(sim.port().rfind(GetParam().scheme, 0), 0U) << sim.port();
  const std::string events = TempPath("events.jsonl");
  const RunResult run =
      RunToEnd(DevhostCommand({"--config", DevicesConfig(sim.port(), {1, 2}), "--rounds", "3",
                               "--interval", "0.1", "--events", events}));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
  const std::vector<Json::Value> all = ReadEvents(events);
  const std::vector<Json::Value> publishes = EventsOf(all, "publish");
  // Two devices times three rounds make at least 6 publishes.
  ASSERT_GE(publishes.size(), 6U);
  ExpectRecordsOfOwnSlave(all);
  // Indexing the first error is possible here because the streamed part is evaluated only when the
  // check fails, and then there is at least one.
  EXPECT_TRUE(EventsOf(all, "error").empty()) << EventsOf(all, "error")[0].toStyledString();
  // What the device answers reaches the values too.
  const std::vector<Json::Value> values = EventsOf(all, "values");
  ASSERT_FALSE(values.empty());
  // Whichever device comes first decides which slave's image is compared. The cast brings the
  // register value to float, the type the event is read as, so the two can be compared exactly.
  const int device = values[0]["device"].asInt();
  EXPECT_EQ(values[0]["values"]["Gen_V_L1_N"].asFloat(),
            static_cast<float>(SlaveImage(device).at(248)));
}

// Events of devhost's standard output until one of the kind comes from the
// device, or 30 s pass; all read are kept in seen.
bool ReadUntil(ChildProcess& devhost, unsigned device, const std::string& kind,
               std::vector<Json::Value>& seen) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up) {
    if (const std::optional<std::string> line =
            devhost.ReadStdoutLine(std::chrono::milliseconds(100))) {
      seen.push_back(ParseEvent(*line));
      // The event is stored before it is tested, so after a true result the match is the last
      // element of seen, which the reload test relies on. An event without a device member counts
      // as device 0.
      if (seen.back()["event"].asString() == kind && seen.back()["device"].asUInt() == device) {
        return true;
      }
    }
  }
  return false;
}

TEST_P(DevhostGateway, AReloadMovesDevicesOnALinkAndRefusesAHostThatDoesNotResolve) {
  RunningSim sim({"--listen", std::string(GetParam().scheme) + "127.0.0.1:0", "--config",
                  SlavesConfig({1, 2})});
  // The simulator serves slaves 1 and 2, but devhost starts with device 1 alone, so that the
  // reload has a device to add.
  const std::string config = DevicesConfig(sim.port(), {1});
  ChildProcess devhost(DevhostCommand({"--config", config, "--interval", "0.2", "--events", "-",
                                       "--event-kinds", "publish,state,error"}));
  std::vector<Json::Value> before;
  ASSERT_TRUE(ReadUntil(devhost, 1, "publish", before));

  // Device 1 goes, device 2 comes, and the link's time-out changes: the
  // connection is made again.
  WriteBytes(config, R"({"devices": [{"port": ")" + sim.port() +
                         R"(", "slave": 2, "device-id": 2, "timeout": 400}]})");
  // The signal must follow the write, as the file has to hold the new config when devhost reads it
  // again.
  kill(devhost.pid(), SIGHUP);
  std::vector<Json::Value> after;
  ASSERT_TRUE(ReadUntil(devhost, 2, "publish", after));
  // Lines from before the reload may still be waiting in the pipe and land in after, so device 1
  // can show other states first. Only its last one has to be stopped.
  std::vector<Json::Value> states_of_1;
  for (const Json::Value& state : EventsOf(after, "state")) {
    if (state["device"].asUInt() == 1) {
      states_of_1.push_back(state);
    }
  }
  ASSERT_FALSE(states_of_1.empty());
  EXPECT_EQ(states_of_1.back()["state"].asString(), "stopped");

  // A new link whose host does not resolve refuses the whole config.
  WriteBytes(config,
             R"({"devices": [{"port": ")" + sim.port() +
                 R"(", "slave": 2, "device-id": 2, "timeout": 400}, )"
                 R"({"port": "tcp://no-such-gateway.invalid", "slave": 3, "device-id": 3}]})");
  kill(devhost.pid(), SIGHUP);
  std::vector<Json::Value> refused;
  // A refused config belongs to no single device, so its error is looked for under device 0.
  ASSERT_TRUE(ReadUntil(devhost, 0, "error", refused));
  EXPECT_EQ(refused.back()["kind"].asString(), "config") << refused.back().toStyledString();
  // Reading goes on after the error, so this publish proves that device 2 still runs on the config
  // from before. The first, correct entry of the refused file changes nothing either.
  ASSERT_TRUE(ReadUntil(devhost, 2, "publish", refused)) << "device 2 polls on";
  for (const Json::Value& event : refused) {
    EXPECT_NE(event["device"].asUInt(), 3U) << event.toStyledString();
  }

  // Only a result that is not negative is asked for here; the exit status itself is not compared.
  ASSERT_GE(devhost.Finish(SIGTERM, std::chrono::seconds(10)), 0);
  // The three phases are joined in the order they were read, so the checks below cover the whole
  // run: own records throughout, and no error other than the refused config. Closing and reopening
  // the link may not show up as an error.
  before.insert(before.end(), after.begin(), after.end());
  before.insert(before.end(), refused.begin(), refused.end());
  ExpectRecordsOfOwnSlave(before);
  for (const Json::Value& error : EventsOf(before, "error")) {
    EXPECT_EQ(error["kind"].asString(), "config") << error.toStyledString();
  }
}

INSTANTIATE_TEST_SUITE_P(Links, DevhostGateway,
                         testing::Values(LinkKind{"ModbusTcp", "tcp://"},
                                         LinkKind{"RtuOverTcp", "rtu+tcp://"}),
                         CaseName());

TEST(DevhostGatewayModbusTcp, LateRepliesAreNeverTakenForALaterAttempt) {
  // Every reply comes after its attempt has timed out, while the next attempt
  // of the same block waits: a reply of the right unit and size, told apart
  // only by its transaction id.
  RunningSim sim(
      {"--listen", "tcp://127.0.0.1:0", "--config", SlavesConfig({1}, R"(, "delay-ms": 900)")});
  // With a time-out of 100 ms and a delay of 900 ms, each reply is about 800 ms too late for its
  // own attempt.
  const std::string events = TempPath("late.jsonl");
  ChildProcess devhost(DevhostCommand({"--port", sim.port(), "--timeout", "100", "--events", events,
                                       "--event-kinds", "publish,error"}));
  // No number of rounds is given, so devhost polls until it is stopped. The 4 s are well beyond
  // the delay, which lets late replies arrive while later attempts are waiting.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  ASSERT_GE(devhost.Finish(SIGTERM, std::chrono::seconds(5)), 0);
  const std::vector<Json::Value> all = ReadEvents(events);
  // A publish would mean that a late reply was accepted. A frame error would mean that it was
  // taken for a broken one instead of being passed over.
  EXPECT_TRUE(EventsOf(all, "publish").empty());
  EXPECT_FALSE(ErrorsOfKind(all, "timeout").empty());
  EXPECT_TRUE(ErrorsOfKind(all, "frame").empty());
}

// The port is pasted into JSON without escaping and then searched for unchanged in standard error,
// so it may not contain quotes or backslashes.
struct BadLink {
  const char* name;
  const char* port;
  const char* reason;
};

class DevhostBadLink : public testing::TestWithParam<BadLink> {};

TEST_P(DevhostBadLink, IsRefusedAtStartInOneLineNamingTheEntry) {
  const std::string config =
      WriteTempFile("bad-link.json", std::string(R"({"devices": [{"port": ")") + GetParam().port +
                                         R"(", "slave": 4, "device-id": 9}]})");
  // Without --rounds an accepted config would keep devhost polling, so the run ends by itself only
  // if the link is refused at start.
  const RunResult run = RunToEnd(DevhostCommand({"--config", config, "--events", "-"}));
  ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
  EXPECT_EQ(WEXITSTATUS(run.status), 2) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find(GetParam().port), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
  // The port alone would not tell apart two entries on one link, so the line must also name the
  // slave.
  EXPECT_NE(run.err.find("slave 4"), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
}

// 70000 lies above the highest TCP port, 65535. An rtu+tcp link must name its port, while the tcp
// link without one in the last row gets as far as the name lookup. Names under .invalid are
// reserved and never resolve.
const BadLink kBadLinks[] = {
    {"UnknownScheme", "udp://127.0.0.1:502", "must start with tcp://"},
    {"PortOutOfRange", "tcp://127.0.0.1:70000", "from 1 to 65535"},
    {"RtuWithoutPort", "rtu+tcp://127.0.0.1", "names no port"},
    {"Malformed", "tcp://[::1", "unclosed"},
    {"NameThatDoesNotResolve", "tcp://no-such-gateway.invalid", "cannot resolve"},
};
INSTANTIATE_TEST_SUITE_P(Cases, DevhostBadLink, testing::ValuesIn(kBadLinks), CaseName());

// Peers of others: pymodbus's Modbus TCP server, and socat carrying the
// simulator's pseudo-terminal over TCP as a serial device server does.

TEST(DevhostGatewayPeer, PublishesWhatPymodbusServesByteExact) {
  const RegisterValues image = PatternImage();
  // The peer takes its port as an argument, so a free number has to be found before it starts.
  const int port = FreeLoopbackPort();
  // Needs IGNTC_SOURCE_DIR in the environment, since a std::string can't be made from the null
  // pointer that getenv returns for an unset variable.
  ChildProcess peer(
      {"/usr/bin/python3",
       std::string(std::getenv("IGNTC_SOURCE_DIR")) + "/tests/devhost/pymodbus_peer.py",
       WriteTempFile("peer-image.json", ImageJson(image)), "3", std::to_string(port)});
  // The interpreter takes a while to start, and devhost must not be run before the port is open.
  ASSERT_TRUE(WaitForListener(port)) << peer.Stderr();
  const std::string events = TempPath("pymodbus-events.jsonl");
  const RunResult run = RunToEnd(
      DevhostCommand({"--port", "tcp://127.0.0.1:" + std::to_string(port), "--slave", "3",
                      "--device-id", "7", "--rounds", "3", "--interval", "0", "--events", events}));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
  const std::vector<Json::Value> all = ReadEvents(events);
  const std::vector<Json::Value> publishes = EventsOf(all, "publish");
  ASSERT_EQ(publishes.size(), 3U);
  for (const Json::Value& publish : publishes) {
    const std::vector<unsigned char> record = RecordOf(publish);
    ASSERT_EQ(record.size(), 287U);
    // Of the 287 bytes, 4 come before the registers and 7 after them. The 276 between are 138
    // registers of two bytes each, compared with the image byte by byte.
    EXPECT_EQ(std::vector<unsigned char>(record.begin() + 4, record.begin() + 280),
              ExpectedRegisterBytes(image));
  }
  // 345 check events for each of the three rounds, 1035 in all.
  EXPECT_EQ(EventsOf(all, "check").size(), 3U * 345U);
  const std::vector<Json::Value> values = EventsOf(all, "values");
  ASSERT_EQ(values.size(), 3U);
  EXPECT_EQ(values[0]["values"]["Gen_V_L1_N"].asFloat(), static_cast<float>(image.at(248)));
  EXPECT_TRUE(EventsOf(all, "error").empty());
}

TEST(DevhostGatewayPeer, SocatAsASerialDeviceServerCarriesTheLineOfTwoSlaves) {
  // At line rate the replies come a byte at a time: many segments each.
  RunningSim sim({"--config", SlavesConfig({1, 2}), "--line-rate"});
  const int port = FreeLoopbackPort();
  // The simulator has to run first, because its pseudo-terminal is the file opened here. The rawer
  // option keeps the terminal layer from changing or echoing bytes, which would spoil binary
  // frames.
  ChildProcess socat({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                      "FILE:" + sim.port() + ",rawer"});
  ASSERT_TRUE(WaitForListener(port)) << socat.Stderr();
  const std::string events = TempPath("socat-events.jsonl");
  // The scheme must be rtu+tcp, since socat passes on the bytes of the serial line as they are and
  // adds no Modbus TCP header.
  const RunResult run = RunToEnd(DevhostCommand(
      {"--config", DevicesConfig("rtu+tcp://127.0.0.1:" + std::to_string(port), {1, 2}), "--rounds",
       "3", "--interval", "0", "--events", events}));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
  const std::vector<Json::Value> all = ReadEvents(events);
  EXPECT_GE(EventsOf(all, "publish").size(), 6U);
  ExpectRecordsOfOwnSlave(all);
  // Reports each error with its kind and message, where a check for an empty list would only say
  // that there were some.
  for (const Json::Value& error : EventsOf(all, "error")) {
    ADD_FAILURE() << error["kind"].asString() << ": " << error["message"].asString();
  }
}

}  // namespace
