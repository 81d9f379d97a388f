#include <gtest/gtest.h>
#include <json/value.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "devhost_harness.h"
#include "rabbit_cluster.h"
#include "run_checks.h"
#include "subscriber.h"
#include "temp_dir.h"

namespace {

// RabbitMQ gives a retained message only to a subscription of its exact
// topic, never to a wildcard: each point is asked for on its own.
std::map<std::string, std::string> RetainedByTopic(
    int port, const std::string& prefix, const std::map<std::string, std::string>& points) {
  std::map<std::string, std::string> states;
  for (const auto& [id, state] : points) {
    Subscriber late(port, prefix + "/1/points/" + id);
    if (late.WaitFor([](const Messages& got) { return !got.empty(); }, std::chrono::seconds(5))) {
      states[id] = Payload(late.Messages().front())["state"].asString();
    }
  }
  return states;
}

// Three clustered nodes; devhost is given all three and the first is stopped
// mid-run while the day raises and clears alarms. A subscriber with a
// persistent session on the third gets every transition in order; the node
// devhost moved to holds every point's retained state.
TEST(MqttCluster, DevhostMovesToAnotherNodeAndLosesNoTransition) {
  RabbitCluster cluster(3);
  ASSERT_TRUE(cluster.Up());
  Subscriber watcher(cluster.MqttPort(2), "rabbit/#", "rabbit-watcher", false);
  const std::string events = TempPath("cluster.jsonl");
  ChildProcess devhost(DevhostToBroker(cluster.Url(0) + "," + cluster.Url(1) + "," + cluster.Url(2),
                                       "rabbit",
                                       {"--rounds", "110", "--interval", "0.2", "--events", events,
                                        "--sim-args", "--time-scale 10"}));
  ASSERT_TRUE(watcher.WaitFor(
      [](const Messages& got) { return OnTopic(got, "rabbit/1/values").size() >= 5; },
      std::chrono::seconds(30)));
  cluster.Stop(0);
  ASSERT_TRUE(Exited0(devhost.Finish(0, std::chrono::seconds(60)))) << devhost.Stderr();

  const std::vector<Json::Value> all = ReadEvents(events);
  EXPECT_EQ(EventsOf(all, "publish").size(), 110U) << "polling went on";
  std::vector<std::string> brokers;
  for (const Json::Value& upstream : EventsOf(all, "upstream")) {
    if (upstream["state"] == "connected" &&
        (brokers.empty() || brokers.back() != upstream["broker"].asString())) {
      brokers.push_back(upstream["broker"].asString());
    }
  }
  EXPECT_EQ(brokers, (std::vector<std::string>{cluster.Url(0), cluster.Url(1)}));
  const std::map<std::string, std::vector<std::string>> expected = EventTransitions(all);
  ASSERT_GE(EventsOf(all, "alarm").size(), 3U) << "the day raised and cleared alarms";
  EXPECT_TRUE(watcher.WaitFor([&](const Messages& got) {
    return ReceivedTransitions(got, "rabbit") == expected;
  })) << "transitions lost or out of order";
  EXPECT_EQ(RetainedByTopic(cluster.MqttPort(1), "rabbit", PointStatesOf(all)), PointStatesOf(all));
}

}  // namespace
