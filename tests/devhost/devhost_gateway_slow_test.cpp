// Gateways that misbehave, on loopback: one that goes away for a few seconds
// and comes back on the same port, one that takes the connection and never
// answers beside a healthy line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <memory>
#include <string>

#include "devhost_harness.h"
#include "gateway_support.h"
#include "net/lookup.h"
#include "net/tcp_socket.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// The scheme ends in ://, so it can be joined directly to an address and port.
struct LinkKind {
  const char* name;
  const char* scheme;
};

// The events of a running devhost, read as they come.
struct EventLog {
  explicit EventLog(ChildProcess& devhost) : process(devhost) {}

  // Reads until done() holds or limit passes; whether it held.
  bool ReadUntil(const std::function<bool()>& done, Clock::duration limit) {
    // The condition is asked before the clock, so one met by the last line read still counts when
    // the limit has passed in the meantime. Each read gets only 100 ms, which brings the loop back
    // to the clock when devhost is silent.
    const Clock::time_point end = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() >= end) {
        return false;
      }
      if (const auto line = process.ReadStdoutLine(std::chrono::milliseconds(100))) {
        events.push_back(ParseEvent(*line));
      }
    }
    return true;
  }
  void ReadFor(Clock::duration span) {
    // The condition never holds, so reading goes on for the whole span. The false that comes back
    // is expected and ignored.
    ReadUntil([] { return false; }, span);
  }
  std::size_t Count(int device, const std::string& kind, std::size_t from = 0) const {
    std::size_t count = 0;
    for (std::size_t i = from; i < events.size(); ++i) {
      // The comparison is a bool and adds 1 for a match and 0 otherwise.
      count += events[i]["device"].asInt() == device && events[i]["event"].asString() == kind;
    }
    return count;
  }
  // The index of the first state event of device in state from index from, or none.
  std::optional<std::size_t> State(int device, const std::string& state,
                                   std::size_t from = 0) const {
    for (std::size_t i = from; i < events.size(); ++i) {
      if (events[i]["device"].asInt() == device && events[i]["event"].asString() == "state" &&
          events[i]["state"].asString() == state) {
        return i;
      }
    }
    return std::nullopt;
  }

  // Held by reference, so the child process must outlive the log.
  ChildProcess& process;
  // Only ever appended to, so an index marks a moment in the run. The tests keep such indexes and
  // pass them as from to look only at what came later.
  std::vector<Json::Value> events;
};

class DevhostGatewayAway : public testing::TestWithParam<LinkKind> {};

TEST_P(DevhostGatewayAway, DevicesComeBackWithTheGatewayWithoutARestart) {
  const std::string slaves = SlavesConfig({1, 2});
  // Port 0 lets the system choose a free port, and port() then gives the link with the real
  // number. The pointer allows the simulator to be ended and started again in the middle of the
  // test.
  auto sim = std::make_unique<RunningSim>(std::vector<std::string>{
      "--listen", std::string(GetParam().scheme) + "127.0.0.1:0", "--config", slaves});
  const std::string link = sim->port();
  ChildProcess devhost(
      DevhostCommand({"--config", DevicesConfig(link, {1, 2}), "--interval", "0.2", "--timeout",
                      "200", "--events", "-", "--event-kinds", "publish,state,error"}));
  EventLog log(devhost);
  // Turns a condition on one device into one on devices 1 and 2 together. The condition is copied
  // into the result, which therefore does not depend on how long the argument lives.
  const auto both = [&](const std::function<bool(int)>& holds) {
    return [holds] { return holds(1) && holds(2); };
  };
  ASSERT_TRUE(
      log.ReadUntil(both([&](int d) { return log.Count(d, "publish") >= 2; }), seconds(10)));

  sim.reset();  // the gateway goes away
  ASSERT_TRUE(log.ReadUntil(both([&](int d) { return log.State(d, "port lost").has_value(); }),
                            seconds(5)));
  // The wait above has just found this event, so the optional holds a value here.
  const std::size_t lost = *log.State(1, "port lost");
  EXPECT_TRUE(log.events[lost].isMember("next_try_s")) << log.events[lost].toStyledString();
  log.ReadFor(seconds(3));
  // Marks the end of the outage in the log. The publishes counted after the restart start from
  // here, so those from before the loss can't satisfy the wait.
  const std::size_t away_end = log.events.size();
  EXPECT_EQ(log.Count(1, "publish", lost), 0U);

  sim = std::make_unique<RunningSim>(
      std::vector<std::string>{"--listen", link, "--config", slaves});  // back on its port
  // devhost still has the old link in its config, so the test only makes sense if the simulator
  // got exactly the same address and port again.
  ASSERT_EQ(sim->port(), link);
  ASSERT_TRUE(log.ReadUntil(both([&](int d) { return log.Count(d, "publish", away_end) >= 2; }),
                            seconds(20)));
  for (const int device : {1, 2}) {
    // Searched from the loss onwards, since a device may have been current before it. The event
    // found must say that the port is back.
    const std::optional<std::size_t> back = log.State(device, "current", lost);
    ASSERT_TRUE(back) << device;
    EXPECT_TRUE(log.events[*back].isMember("port_back")) << log.events[*back].toStyledString();
  }
  EXPECT_FALSE(ErrorsOfKind(log.events, "port").empty());
  ExpectRecordsOfOwnSlave(log.events);
  const int status = devhost.Finish(SIGTERM, seconds(5));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << devhost.Stderr();
}

TEST_P(DevhostGatewayAway, AGatewayThatNeverAnswersCostsOnlyItsOwnDevices) {
  // The kernel takes the connection; nobody ever reads from it or answers.
  const serial::FileDescriptor mute = net::Listen(net::Resolve("127.0.0.1", 0).front());
  // The listener was opened on port 0, so its real port has to be asked for. The descriptor stays
  // open to the end of the test, because closing it would turn the mute gateway into one that
  // refuses connections.
  const std::string mute_link =
      std::string(GetParam().scheme) + net::AddressText(net::LocalAddress(mute.get()));
  RunningSim healthy({"--config", SlavesConfig({1})});
  const std::string config =
      WriteTempFile("mute.json", R"({"devices": [{"port": ")" + healthy.port() +
                                     R"(", "slave": 1, "device-id": 1}, {"port": ")" + mute_link +
                                     R"(", "slave": 2, "device-id": 2}]})");
  ChildProcess devhost(DevhostCommand({"--config", config, "--interval", "0.5", "--timeout", "200",
                                       "--events", "-", "--event-kinds", "publish,state,error"}));
  EventLog log(devhost);
  log.ReadFor(seconds(5));
  // Ten intervals of 0.5 s fit into the 5 s; asking for 7 leaves room for the start.
  EXPECT_GE(log.Count(1, "publish"), 7U);  // every 0.5 s, as if the mute link were not there
  EXPECT_EQ(log.Count(2, "publish"), 0U);
  // The state is no reply and not port lost, as the connection itself stands.
  EXPECT_TRUE(log.State(2, "no reply").has_value());
  EXPECT_FALSE(ErrorsOfKind(log.events, "timeout").empty());
  ExpectRecordsOfOwnSlave(log.events);

  const Clock::time_point stop = Clock::now();
  const int status = devhost.Finish(SIGTERM, seconds(5));
  // Finish would allow 5 s, but the stop must take less than 2 s: a device waiting on the mute
  // link may not hold it up.
  EXPECT_LT(Clock::now() - stop, seconds(2));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << devhost.Stderr();
}

// Runs both tests once for each kind of link.
INSTANTIATE_TEST_SUITE_P(Links, DevhostGatewayAway,
                         testing::Values(LinkKind{"ModbusTcp", "tcp://"},
                                         LinkKind{"RtuOverTcp", "rtu+tcp://"}),
                         CaseName());

}  // namespace
