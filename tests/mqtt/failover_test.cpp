#include <gtest/gtest.h>
#include <json/value.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devhost_harness.h"
#include "run_checks.h"
#include "subscriber.h"
#include "temp_dir.h"
#include "test_broker.h"

namespace {

// The upstream events as (broker, state), each once where it repeats.
std::vector<std::pair<std::string, std::string>> LinkStates(const std::vector<Json::Value>& all) {
  std::vector<std::pair<std::string, std::string>> states;
  for (const Json::Value& event : EventsOf(all, "upstream")) {
    std::pair<std::string, std::string> state{event["broker"].asString(),
                                              event["state"].asString()};
    if (states.empty() || states.back() != state) {
      states.push_back(std::move(state));
    }
  }
  return states;
}

// Two independent brokers; the first is stopped mid-run while the day raises
// and clears alarms. devhost moves to the second and sends there what the
// first did not confirm, then every retained topic; the first back does not
// draw it away again.
TEST(MqttFailover, TheNextBrokerTakesOverAndTheFirstBackDoesNotDrawDevhostBack) {
  TestBroker first;
  TestBroker second;
  Subscriber at_first(first.port(), "move/#", "move-first", false);
  Subscriber at_second(second.port(), "move/#", "move-second", false);
  const std::string events = TempPath("failover.jsonl");
  ChildProcess devhost(DevhostToBroker(first.Url() + "," + second.Url(), "move",
                                       {"--rounds", "110", "--interval", "0.2", "--events", events,
                                        "--sim-args", "--time-scale 10"}));
  ASSERT_TRUE(at_first.WaitFor(
      [](const Messages& got) { return OnTopic(got, "move/1/values").size() >= 5; }));
  first.Stop();
  ASSERT_TRUE(
      at_second.WaitFor([](const Messages& got) { return !OnTopic(got, "move/1/values").empty(); },
                        std::chrono::seconds(5)))
      << "devhost did not move at once";
  std::this_thread::sleep_for(std::chrono::seconds(3));
  first.Start();
  ASSERT_TRUE(Exited0(devhost.Finish(0, std::chrono::seconds(60)))) << devhost.Stderr();

  const std::vector<Json::Value> all = ReadEvents(events);
  EXPECT_EQ(EventsOf(all, "publish").size(), 110U) << "polling went on";
  const std::vector<std::pair<std::string, std::string>> expected_states = {
      {first.Url(), "connected"}, {first.Url(), "down"}, {second.Url(), "connected"}};
  EXPECT_EQ(LinkStates(all), expected_states) << "one move, and no way back while it holds";

  // A transition reached the first broker or, unconfirmed, was sent again to
  // the second: in order, each point's transitions are all there.
  const std::map<std::string, std::vector<std::string>> expected = EventTransitions(all);
  ASSERT_GE(EventsOf(all, "alarm").size(), 3U) << "the day raised and cleared alarms";
  Messages both;
  const auto all_there = [&] {
    both = at_first.Messages();
    const Messages later = at_second.Messages();
    both.insert(both.end(), later.begin(), later.end());
    return ReceivedTransitions(both, "move") == expected;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!all_there() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(ReceivedTransitions(both, "move"), expected) << "transitions lost or out of order";
  EXPECT_EQ(RetainedPointStates(second.port(), "move", expected.size()), PointStatesOf(all));
  EXPECT_EQ(OnTopic(at_second.Messages(), "move/status").front().payload, "online");
}

// No broker of the list is there: each is tried in turn, each attempt
// reported against the broker tried, and the back-off is waited only once
// every broker had its try.
TEST(MqttFailover, NoBrokerThereIsTriedInTurnWithTheBackOff) {
  const std::string none = "mqtt://127.0.0.1:" + std::to_string(FreePort());
  const std::string later = "mqtt://localhost:" + std::to_string(FreePort());
  const std::string events = TempPath("none.jsonl");
  const RunResult run = RunToEnd(DevhostToBroker(
      none + "," + later, "none", {"--rounds", "20", "--interval", "0.25", "--events", events}));
  ASSERT_TRUE(Exited0(run.status)) << run.err;
  const std::vector<std::pair<std::string, std::string>> states = LinkStates(ReadEvents(events));
  // 5 s: tries at 0 s, 1 s, 3 s, each of both brokers.
  ASSERT_GE(states.size(), 6U);
  for (std::size_t i = 0; i < states.size(); ++i) {
    EXPECT_EQ(states[i].first, i % 2 == 0 ? none : later) << i;
    EXPECT_EQ(states[i].second, "down") << i;
  }
  EXPECT_LE(states.size(), 8U) << "the back-off is waited once a round of tries";
}

}  // namespace
