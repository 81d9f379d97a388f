#include <gtest/gtest.h>
#include <json/value.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devhost_harness.h"
#include "run_checks.h"
#include "subscriber.h"
#include "temp_dir.h"
#include "test_broker.h"

namespace {

// The shipped site configuration for a TestBroker: its own listener goes (the
// test's takes its place), the bridge points at the central broker and
// retries after 1 s instead of 5.
std::string SiteBridgeLines(int central_port) {
  std::ifstream example(std::string(std::getenv("IGNTC_SOURCE_DIR")) +
                        "/examples/mosquitto-site-bridge.conf");
  EXPECT_TRUE(example.is_open());
  std::ostringstream lines;
  for (std::string line; std::getline(example, line);) {
    if (line.rfind("listener ", 0) == 0) {
      continue;
    }
    if (line.rfind("address ", 0) == 0) {
      line = "address 127.0.0.1:" + std::to_string(central_port);
    } else if (line.rfind("restart_timeout ", 0) == 0) {
      line = "restart_timeout 1";
    }
    lines << line << "\n";
  }
  return lines.str();
}

std::vector<std::string> DeviceStates(const Messages& messages, const std::string& topic) {
  std::vector<std::string> states;
  for (const Subscriber::Received& message : OnTopic(messages, topic)) {
    const std::string state = Payload(message)["state"].asString();
    if (states.empty() || states.back() != state) {
      states.push_back(state);
    }
  }
  return states;
}

// devhost → a site mosquitto → its bridge → a central mosquitto, with the
// centre stopped for 10 s while the day raises and clears alarms: the site
// queues, and a central subscriber with a persistent session gets every
// transition and state in order; the centre's retained points are right.
TEST(MqttSiteBridge, TheCentreAwayTenSecondsLosesNothingThroughTheSiteBroker) {
  TestBroker central;
  Subscriber watcher(central.port(), "igntc/bridged/#", "central-watcher", false);
  TestBroker site("allow_anonymous true\n", SiteBridgeLines(central.port()));
  const std::string events = TempPath("bridged.jsonl");
  ChildProcess devhost(DevhostToBroker(site.Url(), "igntc/bridged",
                                       {"--rounds", "110", "--interval", "0.2", "--events", events,
                                        "--sim-args", "--time-scale 10"}));
  ASSERT_TRUE(watcher.WaitFor([](const Messages& got) {
    return OnTopic(got, "igntc/bridged/1/values").size() >= 5;
  })) << "nothing crossed the bridge";
  central.Stop();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  central.Start();
  ASSERT_TRUE(Exited0(devhost.Finish(0, std::chrono::seconds(60)))) << devhost.Stderr();

  const std::vector<Json::Value> all = ReadEvents(events);
  for (const Json::Value& upstream : EventsOf(all, "upstream")) {
    EXPECT_EQ(upstream["state"], "connected") << "devhost's own broker never went";
  }
  const std::map<std::string, std::vector<std::string>> expected = EventTransitions(all);
  ASSERT_GE(EventsOf(all, "alarm").size(), 3U) << "the day raised and cleared alarms";
  EXPECT_TRUE(watcher.WaitFor(
      [&](const Messages& got) { return ReceivedTransitions(got, "igntc/bridged") == expected; },
      std::chrono::seconds(30)))
      << "transitions lost or out of order";
  std::vector<std::string> event_states;
  for (const Json::Value& state : EventsOf(all, "state")) {
    event_states.push_back(state["state"].asString());
  }
  event_states.push_back("stopped");  // said upstream at the clean stop
  EXPECT_EQ(DeviceStates(watcher.Messages(), "igntc/bridged/1/state"), event_states);
  EXPECT_EQ(RetainedPointStates(central.port(), "igntc/bridged", expected.size()),
            PointStatesOf(all));
  EXPECT_TRUE(HasPayload(watcher.Messages(), "igntc/bridged/status", "offline"))
      << "the clean stop crossed the bridge";
}

}  // namespace
