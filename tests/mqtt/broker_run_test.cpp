#include <gtest/gtest.h>
#include <json/value.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devhost_harness.h"
#include "sim_harness.h"
#include "subscriber.h"
#include "temp_dir.h"
#include "test_broker.h"

namespace {

using Messages = std::vector<Subscriber::Received>;

// devhost against its own simulator, publishing under the prefix.
std::vector<std::string> DevhostToBroker(const std::string& url, const std::string& prefix,
                                         std::vector<std::string> args) {
  setenv("DEVHOST_SIMULATOR", SimulatorCommand().c_str(), 1);
  args.insert(args.begin(), {"--simulate", "--mqtt", url, "--mqtt-prefix", prefix});
  return DevhostCommand(args);
}

bool Exited0(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

Json::Value Payload(const Subscriber::Received& message) { return ParseEvent(message.payload); }

Messages OnTopic(const Messages& messages, const std::string& topic) {
  Messages on;
  for (const Subscriber::Received& message : messages) {
    if (message.topic == topic) {
      on.push_back(message);
    }
  }
  return on;
}

bool HasPayload(const Messages& messages, const std::string& topic, const std::string& payload) {
  for (const Subscriber::Received& message : OnTopic(messages, topic)) {
    if (message.payload == payload) {
      return true;
    }
  }
  return false;
}

// Each point's state as the run's events leave it: raised or cleared by an
// alarm event, else cleared; every point the device checked is there.
std::map<std::string, std::string> PointStatesOf(const std::vector<Json::Value>& events) {
  std::map<std::string, std::string> states;
  for (const Json::Value& check : EventsOf(events, "check")) {
    states.emplace(check["id"].asString(), "cleared");
  }
  for (const Json::Value& alarm : EventsOf(events, "alarm")) {
    states[alarm["id"].asString()] = alarm["state"].asString();
  }
  return states;
}

// What a subscriber that connects now sees of the device's points.
std::map<std::string, std::string> RetainedPointStates(int port, const std::string& prefix,
                                                       std::size_t points) {
  const std::string topics = prefix + "/1/points/";
  Subscriber late(port, topics + "#");
  EXPECT_TRUE(late.WaitFor([points](const Messages& got) { return got.size() >= points; }))
      << late.Messages().size() << " of " << points;
  std::map<std::string, std::string> states;
  for (const Subscriber::Received& message : late.Messages()) {
    EXPECT_TRUE(message.retained) << message.topic;
    states[message.topic.substr(topics.size())] = Payload(message)["state"].asString();
  }
  return states;
}

// The transitions of each point as a subscriber received them, without the
// repeats of a state a reconnection publishes again.
std::map<std::string, std::vector<std::string>> ReceivedTransitions(const Messages& messages,
                                                                    const std::string& prefix) {
  const std::string topics = prefix + "/1/points/";
  std::map<std::string, std::vector<std::string>> received;
  std::map<std::string, std::string> last_payload;
  for (const Subscriber::Received& message : messages) {
    if (message.topic.rfind(topics, 0) != 0 || last_payload[message.topic] == message.payload) {
      continue;
    }
    last_payload[message.topic] = message.payload;
    received[message.topic.substr(topics.size())].push_back(Payload(message)["state"].asString());
  }
  return received;
}

// Each raised or cleared point in the events, in order, after the first round's states.
std::map<std::string, std::vector<std::string>> EventTransitions(
    const std::vector<Json::Value>& events) {
  std::map<std::string, std::vector<std::string>> transitions;
  for (const Json::Value& check : EventsOf(events, "check")) {
    if (check["round"].asUInt64() == 1) {
      transitions.emplace(check["id"].asString(), std::vector<std::string>{"cleared"});
    }
  }
  for (const Json::Value& alarm : EventsOf(events, "alarm")) {
    std::vector<std::string>& states = transitions[alarm["id"].asString()];
    if (alarm["round"].asUInt64() == 1) {
      states = {alarm["state"].asString()};
    } else {
      states.push_back(alarm["state"].asString());
    }
  }
  return transitions;
}

TEST(MqttUpstream, EveryRoundsValuesAndEveryStateReachTheBroker) {
  TestBroker broker;
  Subscriber subscriber(broker.port(), "run/#");
  const std::string events = TempPath("values.jsonl");
  const RunResult run = RunToEnd(DevhostToBroker(
      broker.Url(), "run", {"--rounds", "5", "--interval", "0.2", "--events", events}));
  ASSERT_TRUE(Exited0(run.status)) << run.err;
  ASSERT_TRUE(subscriber.WaitFor([](const Messages& got) {
    return HasPayload(got, "run/status", "offline");
  })) << "a clean stop says offline";

  const Messages got = subscriber.Messages();
  EXPECT_EQ(OnTopic(got, "run/status").front().payload, "online");
  std::vector<std::uint64_t> rounds;
  for (const Subscriber::Received& values : OnTopic(got, "run/1/values")) {
    const Json::Value payload = Payload(values);
    rounds.push_back(payload["round"].asUInt64());
    EXPECT_EQ(payload["values"]["Gen_V_L1_N"]["unit"], "V") << values.payload;
    EXPECT_TRUE(payload["values"]["Gen_V_L1_N"]["value"].isNumeric()) << values.payload;
  }
  EXPECT_EQ(rounds, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));

  std::vector<std::string> published_states;
  for (const Subscriber::Received& state : OnTopic(got, "run/1/state")) {
    published_states.push_back(Payload(state)["state"].asString());
  }
  std::vector<std::string> event_states;
  for (const Json::Value& state : EventsOf(ReadEvents(events), "state")) {
    event_states.push_back(state["state"].asString());
  }
  EXPECT_EQ(published_states, event_states);
  EXPECT_EQ(event_states, (std::vector<std::string>{"no data yet", "current"}));
  const std::vector<Json::Value> upstream = EventsOf(ReadEvents(events), "upstream");
  ASSERT_FALSE(upstream.empty());
  EXPECT_EQ(upstream.front()["state"], "connected");
  EXPECT_EQ(upstream.front()["broker"], broker.Url());
}

// The built-in day, ten times faster, raises and clears alarms; a subscriber
// that connects after the run sees each point as the run left it.
TEST(MqttUpstream, RetainedPointsMatchTheRunsAlarmEvents) {
  TestBroker broker;
  const std::string events = TempPath("alarms.jsonl");
  const RunResult run = RunToEnd(DevhostToBroker(broker.Url(), "day",
                                                 {"--rounds", "40", "--interval", "0.2", "--events",
                                                  events, "--sim-args", "--time-scale 10"}));
  ASSERT_TRUE(Exited0(run.status)) << run.err;
  const std::vector<Json::Value> all = ReadEvents(events);
  const std::map<std::string, std::string> expected = PointStatesOf(all);
  ASSERT_GE(EventsOf(all, "alarm").size(), 3U) << "the day raised and cleared alarms";
  EXPECT_EQ(RetainedPointStates(broker.port(), "day", expected.size()), expected);
}

TEST(MqttUpstream, TheLastWillSaysOfflineWhenDevhostIsKilled) {
  TestBroker broker;
  Subscriber subscriber(broker.port(), "will/status");
  ChildProcess devhost(DevhostToBroker(broker.Url(), "will",
                                       {"--interval", "0.2", "--events", TempPath("will.jsonl")}));
  ASSERT_TRUE(subscriber.WaitFor(
      [](const Messages& got) { return HasPayload(got, "will/status", "online"); }));
  kill(devhost.pid(), SIGKILL);
  EXPECT_TRUE(subscriber.WaitFor([](const Messages& got) {
    return !got.empty() && got.back().payload == "offline";
  })) << "the broker's last will";
  devhost.Finish(0, std::chrono::seconds(5));
}

// The broker is away for 10 s while the day raises and clears alarms: devhost
// keeps polling, queues the transitions and sends them in order once the
// broker is back, so a subscriber with a persistent session misses none.
TEST(MqttUpstream, ABrokerAwayTenSecondsLosesNoTransition) {
  TestBroker broker;
  const std::string events = TempPath("outage.jsonl");
  {
    Subscriber subscriber(broker.port(), "outage/#", "outage-watcher", false);
    ChildProcess devhost(DevhostToBroker(broker.Url(), "outage",
                                         {"--rounds", "110", "--interval", "0.2", "--events",
                                          events, "--sim-args", "--time-scale 10"}));
    ASSERT_TRUE(subscriber.WaitFor(
        [](const Messages& got) { return !OnTopic(got, "outage/1/values").empty(); }));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    broker.Stop();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    broker.Start();
    ASSERT_TRUE(Exited0(devhost.Finish(0, std::chrono::seconds(60)))) << devhost.Stderr();
    const std::vector<Json::Value> all = ReadEvents(events);
    EXPECT_EQ(EventsOf(all, "publish").size(), 110U) << "polling went on";
    const std::map<std::string, std::vector<std::string>> expected = EventTransitions(all);
    ASSERT_TRUE(subscriber.WaitFor([&](const Messages& got) {
      return ReceivedTransitions(got, "outage") == expected;
    })) << "transitions lost";

    std::vector<std::string> upstream;  // its states, each once where it repeats
    for (const Json::Value& event : EventsOf(all, "upstream")) {
      if (upstream.empty() || upstream.back() != event["state"].asString()) {
        upstream.push_back(event["state"].asString());
      }
    }
    ASSERT_GE(upstream.size(), 3U);
    EXPECT_EQ(upstream[0], "connected");
    EXPECT_EQ(upstream[1], "down");
    EXPECT_EQ(upstream.back(), "connected");
    EXPECT_EQ(EventsOf(all, "upstream").back()["queued"], 0) << "the view shows the backlog sent";
    EXPECT_FALSE(ErrorsOfKind(all, "mqtt").empty()) << "the lost broker is an error";
    EXPECT_EQ(RetainedPointStates(broker.port(), "outage", expected.size()), PointStatesOf(all));
  }
}

TEST(MqttUpstream, ABrokerRefusesAWrongPasswordAndTakesTheRightOne) {
  TestBroker probe;  // only for a directory for the password file
  const std::string passwords = probe.Dir().File("passwords");
  ASSERT_EQ(RunToEnd({"mosquitto_passwd", "-b", "-c", passwords, "gen", "right"}).status, 0);
  TestBroker broker("allow_anonymous false\npassword_file " + passwords + "\n");
  const std::string wrong = WriteTempFile("wrong-password", "wrong\n");
  const std::string right = WriteTempFile("right-password", "right\n");
  Subscriber subscriber(broker.port(), "login/#", "", true, {"gen", "right"});

  const std::string refused_events = TempPath("refused.jsonl");
  const RunResult refused =
      RunToEnd(DevhostToBroker(broker.Url(), "login",
                               {"--rounds", "3", "--interval", "0.2", "--events", refused_events,
                                "--mqtt-user", "gen", "--mqtt-password-file", wrong}));
  ASSERT_TRUE(Exited0(refused.status)) << refused.err;
  const std::vector<Json::Value> all = ReadEvents(refused_events);
  EXPECT_EQ(EventsOf(all, "publish").size(), 3U) << "polling goes on without the broker";
  ASSERT_FALSE(EventsOf(all, "upstream").empty());
  EXPECT_EQ(EventsOf(all, "upstream").front()["state"], "refused");
  EXPECT_EQ(EventsOf(all, "error").at(0)["kind"], "mqtt");
  EXPECT_FALSE(EventsOf(all, "error").at(0).isMember("device"));
  EXPECT_EQ(ReadBytes(refused_events).find("wrong"), std::string::npos) << "password shown";
  EXPECT_TRUE(OnTopic(subscriber.Messages(), "login/1/values").empty());

  const RunResult accepted = RunToEnd(
      DevhostToBroker(broker.Url(), "login",
                      {"--rounds", "3", "--interval", "0.2", "--events", TempPath("accepted.jsonl"),
                       "--mqtt-user", "gen", "--mqtt-password-file", right}));
  ASSERT_TRUE(Exited0(accepted.status)) << accepted.err;
  EXPECT_TRUE(subscriber.WaitFor(
      [](const Messages& got) { return OnTopic(got, "login/1/values").size() == 3; }));
}

// A CA of the test's own signs the broker's certificate; devhost trusts that
// CA and no other.
TEST(MqttUpstream, TlsWithTheTestsOwnCa) {
  TestBroker plain;  // a directory for the keys
  const std::string dir = plain.Dir().path();
  const std::string make_keys =
      "set -e; cd " + dir +
      "; openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
      " -subj /CN=test-ca -keyout ca.key -out ca.pem 2>/dev/null"
      "; openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
      " -subj /CN=other-ca -keyout other.key -out other.pem 2>/dev/null"
      "; openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
      " -subj /CN=localhost -keyout server.key -out server.csr 2>/dev/null"
      "; printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > san.ext"
      "; openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1"
      " -extfile san.ext -out server.pem 2>/dev/null; chmod 644 server.key";
  ASSERT_EQ(RunToEnd({"sh", "-c", make_keys}).status, 0);
  const int tls_port = FreePort();
  TestBroker broker("allow_anonymous true\n", "listener " + std::to_string(tls_port) +
                                                  " 127.0.0.1\nallow_anonymous true\ncafile " +
                                                  dir + "/ca.pem\ncertfile " + dir +
                                                  "/server.pem\nkeyfile " + dir + "/server.key\n");
  ASSERT_TRUE(WaitForListener(tls_port));
  Subscriber subscriber(broker.port(), "tls/#");
  const std::string url = "mqtts://localhost:" + std::to_string(tls_port);

  const RunResult trusted =
      RunToEnd(DevhostToBroker(url, "tls",
                               {"--rounds", "3", "--interval", "0.2", "--events",
                                TempPath("tls.jsonl"), "--mqtt-ca", dir + "/ca.pem"}));
  ASSERT_TRUE(Exited0(trusted.status)) << trusted.err;
  EXPECT_TRUE(subscriber.WaitFor(
      [](const Messages& got) { return OnTopic(got, "tls/1/values").size() == 3; }));

  const std::string untrusted_events = TempPath("untrusted.jsonl");
  const RunResult untrusted =
      RunToEnd(DevhostToBroker(url, "tls-other",
                               {"--rounds", "3", "--interval", "0.2", "--events", untrusted_events,
                                "--mqtt-ca", dir + "/other.pem"}));
  ASSERT_TRUE(Exited0(untrusted.status)) << untrusted.err;
  const std::vector<Json::Value> upstream = EventsOf(ReadEvents(untrusted_events), "upstream");
  ASSERT_FALSE(upstream.empty());
  EXPECT_EQ(upstream.front()["state"], "down");
  EXPECT_TRUE(OnTopic(subscriber.Messages(), "tls-other/1/values").empty());
}

}  // namespace
