#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/value.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devhost_harness.h"
#include "run_checks.h"
#include "subscriber.h"
#include "temp_dir.h"
#include "test_broker.h"
#include "test_ca.h"

namespace {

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
    EXPECT_TRUE(payload["summary"]["engine"]["state"].isString()) << values.payload;
    EXPECT_EQ(payload["summary"]["battery"]["unit"], "V") << values.payload;
    EXPECT_TRUE(payload["alarms"].isUInt()) << values.payload;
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
  EXPECT_EQ(event_states, (std::vector<std::string>{"no data yet", "current"}));
  event_states.push_back("stopped");
  EXPECT_EQ(published_states, event_states) << "a clean stop leaves the device stopped";
  Subscriber late(broker.port(), "run/1/state");
  ASSERT_TRUE(late.WaitFor([](const Messages& retained) { return !retained.empty(); }));
  const Json::Value stopped = Payload(late.Messages().front());
  EXPECT_EQ(stopped["state"], "stopped");
  EXPECT_GT(stopped["time"].asString(), stopped["last_round"].asString());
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

// A stop while the broker is away says what it leaves undelivered.
TEST(MqttUpstream, AStopWhileTheBrokerIsAwayCountsWhatWasNotDelivered) {
  TestBroker broker;
  const std::string events = TempPath("away.jsonl");
  Subscriber subscriber(broker.port(), "away/1/values");
  ChildProcess devhost(
      DevhostToBroker(broker.Url(), "away", {"--interval", "0.2", "--events", events}));
  ASSERT_TRUE(subscriber.WaitFor([](const Messages& got) { return !got.empty(); }));
  broker.Stop();
  const auto rounds = [&events] { return EventsOf(ReadEvents(events), "values").size(); };
  const std::size_t before = rounds();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (rounds() < before + 5 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(Exited0(devhost.Finish(SIGTERM, std::chrono::seconds(10)))) << devhost.Stderr();
  const std::vector<Json::Value> all = ReadEvents(events);
  const std::vector<std::string> errors = ErrorsOfKind(all, "mqtt");
  ASSERT_FALSE(errors.empty());
  const std::string& last = errors.back();
  const std::string said = broker.Url() + ": stopped with ";
  ASSERT_EQ(last.rfind(said, 0), 0U) << last;
  const unsigned long undelivered = std::stoul(last.substr(said.size()));
  EXPECT_NE(last.find(" messages not delivered to the broker"), std::string::npos) << last;
  // Five rounds' values at least, and every device's "stopped" state.
  EXPECT_GE(undelivered, 6UL) << last;
}

// Home Assistant forgets discovery when it restarts (its configurations may be
// deleted at the broker too): its birth message has every one sent again.
TEST(MqttUpstream, HomeAssistantsBirthMessageHasDiscoverySentAgain) {
  TestBroker broker;
  const std::string configs = "homeassistant/+/birth/#";
  Subscriber subscriber(broker.port(), configs);
  ChildProcess devhost(DevhostToBroker(broker.Url(), "birth",
                                       {"--interval", "0.2", "--mqtt-discovery", "homeassistant",
                                        "--events", TempPath("ha.jsonl")}));
  constexpr std::size_t kConfigs = 10 + 3 + 1 + 345;
  ASSERT_TRUE(subscriber.WaitFor([](const Messages& got) { return got.size() >= kConfigs; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(subscriber.Messages().size(), kConfigs) << "each once";
  for (const char* payload : {"offline", "online"}) {
    ASSERT_EQ(RunToEnd({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()),
                        "-t", "homeassistant/status", "-m", payload})
                  .status,
              0);
  }
  ASSERT_TRUE(subscriber.WaitFor([](const Messages& got) { return got.size() >= 2 * kConfigs; }))
      << subscriber.Messages().size();
  std::set<std::string> again;
  const Messages got = subscriber.Messages();
  for (std::size_t i = kConfigs; i < got.size(); ++i) {
    again.insert(got[i].topic);
  }
  EXPECT_EQ(again.size(), kConfigs) << "every configuration";
  EXPECT_TRUE(Exited0(devhost.Finish(SIGTERM, std::chrono::seconds(10)))) << devhost.Stderr();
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
  const TestCa ca("DNS:localhost");
  const int tls_port = FreePort();
  TestBroker broker("allow_anonymous true\n", "listener " + std::to_string(tls_port) +
                                                  " 127.0.0.1\nallow_anonymous true\ncafile " +
                                                  ca.Ca() + "\ncertfile " + ca.ServerCert() +
                                                  "\nkeyfile " + ca.ServerKey() + "\n");
  ASSERT_TRUE(WaitForListener(tls_port));
  Subscriber subscriber(broker.port(), "tls/#");
  const std::string url = "mqtts://localhost:" + std::to_string(tls_port);

  const RunResult trusted =
      RunToEnd(DevhostToBroker(url, "tls",
                               {"--rounds", "3", "--interval", "0.2", "--events",
                                TempPath("tls.jsonl"), "--mqtt-ca", ca.Ca()}));
  ASSERT_TRUE(Exited0(trusted.status)) << trusted.err;
  EXPECT_TRUE(subscriber.WaitFor(
      [](const Messages& got) { return OnTopic(got, "tls/1/values").size() == 3; }));

  // libmosquitto says only "A TLS error occurred"; the reason is OpenSSL's: a
  // chain to no CA of ours, or a certificate for another name.
  const struct {
    std::string url;
    std::string ca;
    std::string reason;
  } refusals[] = {
      {url, ca.OtherCa(), "TLS error: the broker's certificate is not trusted: "},
      {"mqtts://127.0.0.1:" + std::to_string(tls_port), ca.Ca(), "IP address mismatch"},
  };
  for (const auto& refusal : refusals) {
    const std::string events = TempPath("untrusted.jsonl");
    const RunResult untrusted = RunToEnd(DevhostToBroker(
        refusal.url, "tls-other",
        {"--rounds", "3", "--interval", "0.2", "--events", events, "--mqtt-ca", refusal.ca}));
    ASSERT_TRUE(Exited0(untrusted.status)) << untrusted.err;
    const std::vector<Json::Value> upstream = EventsOf(ReadEvents(events), "upstream");
    ASSERT_FALSE(upstream.empty());
    EXPECT_EQ(upstream.front()["state"], "down");
    EXPECT_NE(upstream.front()["message"].asString().find(refusal.reason), std::string::npos)
        << upstream.front()["message"].asString();
    std::remove(events.c_str());
  }
  EXPECT_TRUE(OnTopic(subscriber.Messages(), "tls-other/1/values").empty());
}

// A broker that takes at most 600-byte packets closes the connection of a
// client that sends a larger one. A record (about 650 bytes) over the limit
// must not hold back the values behind it.
TEST(MqttUpstream, AMessageOverTheBrokersPacketLimitIsDroppedAndTheRestFlow) {
  TestBroker broker("allow_anonymous true\n", "max_packet_size 600\n");
  Subscriber subscriber(broker.port(), "#");

  // Told the limit, devhost refuses the records before they are queued.
  const std::string told = TempPath("told.jsonl");
  const RunResult run =
      RunToEnd(DevhostToBroker(broker.Url(), "told",
                               {"--rounds", "4", "--interval", "0.2", "--events", told,
                                "--mqtt-records", "--mqtt-max-packet", "600"}));
  ASSERT_TRUE(Exited0(run.status)) << run.err;
  EXPECT_TRUE(subscriber.WaitFor(
      [](const Messages& got) { return OnTopic(got, "told/1/values").size() == 4; }));
  EXPECT_TRUE(OnTopic(subscriber.Messages(), "told/1/record").empty());
  const std::vector<Json::Value> events = ReadEvents(told);
  for (const Json::Value& upstream : EventsOf(events, "upstream")) {
    EXPECT_EQ(upstream["state"], "connected") << "no connection lost";
  }
  const std::vector<std::string> errors = ErrorsOfKind(events, "mqtt");
  ASSERT_EQ(errors.size(), 1U) << "one report, not one per record";
  EXPECT_NE(errors[0].find("over the 600 the broker takes"), std::string::npos) << errors[0];

  // Not told, devhost learns it from the connections the broker closes: each
  // record goes alone after the first loss and is dropped after the third.
  const std::string events_path = TempPath("untold.jsonl");
  ChildProcess devhost(DevhostToBroker(broker.Url(), "untold",
                                       {"--rounds", "1000", "--interval", "0.5", "--events",
                                        events_path, "--mqtt-records", "--mqtt-values-qos", "1"}));
  ASSERT_TRUE(subscriber.WaitFor(
      [](const Messages& got) { return OnTopic(got, "untold/1/values").size() >= 4; },
      std::chrono::seconds(60)))
      << "values stopped behind a record";
  devhost.Finish(SIGTERM, std::chrono::seconds(10));
  EXPECT_TRUE(OnTopic(subscriber.Messages(), "untold/1/record").empty());
  const std::vector<std::string> dropped = ErrorsOfKind(ReadEvents(events_path), "mqtt");
  EXPECT_TRUE(std::any_of(dropped.begin(), dropped.end(), [](const std::string& error) {
    return error.find("untold/1/record") != std::string::npos &&
           error.find("closed the connection 3 times") != std::string::npos;
  })) << testing::PrintToString(dropped);
}

// Takes a connection, answers CONNECT with CONNACK, and then reads nothing.
class DeafBroker {
 public:
  DeafBroker() : port_(FreePort()) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener_, 4), 0);
    thread_ = std::thread([this] { Serve(); });
  }
  ~DeafBroker() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
    if (client_ >= 0) {
      close(client_);
    }
  }
  std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }

 private:
  void Serve() {
    client_ = accept(listener_, nullptr, nullptr);
    if (client_ < 0) {
      return;
    }
    char connect_packet[512];
    if (read(client_, connect_packet, sizeof connect_packet) > 0) {
      const unsigned char connack[] = {0x20, 0x02, 0x00, 0x00};
      EXPECT_EQ(write(client_, connack, sizeof connack), 4);
    }
    // Nothing more is read; the listener's shutdown ends the wait.
    accept(listener_, nullptr, nullptr);
  }

  int port_;
  int listener_ = -1;
  int client_ = -1;
  std::thread thread_;
};

// The link is not "connected, queued 0" while nothing it sends is confirmed:
// it tells how long the oldest message waits and calls itself stalled.
TEST(MqttUpstream, ABrokerThatNeverReadsIsReportedStalled) {
  DeafBroker broker;
  const std::string events = TempPath("deaf.jsonl");
  ChildProcess devhost(
      DevhostToBroker(broker.Url(), "deaf", {"--interval", "0.2", "--events", events}));
  std::vector<Json::Value> stalled;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (stalled.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const Json::Value& upstream : EventsOf(ReadEvents(events), "upstream")) {
      if (upstream["state"] == "stalled") {
        stalled.push_back(upstream);
      }
    }
  }
  devhost.Finish(SIGTERM, std::chrono::seconds(10));
  ASSERT_FALSE(stalled.empty()) << ReadBytes(events);
  EXPECT_GE(stalled.front()["unconfirmed_s"].asDouble(), 10.0);
  EXPECT_GE(stalled.front()["queued"].asUInt(), 1U) << "the unconfirmed count as held";
  EXPECT_FALSE(ErrorsOfKind(ReadEvents(events), "mqtt").empty());
}

// With standard input closed, a descriptor devhost opens would be 0; a
// library closing "its" 0 would close it. Descriptor 0 is /dev/null instead.
TEST(MqttUpstream, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  TestBroker broker;
  Subscriber subscriber(broker.port(), "fds/#");
  std::vector<std::string> command = DevhostToBroker(
      broker.Url(), "fds", {"--interval", "0.2", "--events", TempPath("fds.jsonl")});
  command.insert(command.begin(), {"sh", "-c", "exec 0<&- \"$@\"", "sh"});
  ChildProcess devhost(command);
  ASSERT_TRUE(subscriber.WaitFor(
      [](const Messages& got) { return !OnTopic(got, "fds/1/values").empty(); }));
  char target[256] = {};
  const std::string fd0 = "/proc/" + std::to_string(devhost.pid()) + "/fd/0";
  ASSERT_GT(readlink(fd0.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/dev/null");
  EXPECT_TRUE(Exited0(devhost.Finish(SIGTERM, std::chrono::seconds(10)))) << devhost.Stderr();
}

// A reload that removes device 2: its retained state says stopped, with its
// last round; device 1's values go on over the same connection.
TEST(MqttUpstream, ADeviceRemovedByAReloadIsRetainedAsStopped) {
  TestBroker broker;
  Subscriber subscriber(broker.port(), "reload/#");
  RunningSim sim({"--slave", "1-2"});
  const auto entry = [&sim](int id) {
    return R"({"port": ")" + sim.port() + R"(", "slave": )" + std::to_string(id) +
           R"(, "device-id": )" + std::to_string(id) + "}";
  };
  const std::string config =
      WriteTempFile("reload-mqtt.json", R"({"devices": [)" + entry(1) + ", " + entry(2) + "]}");
  const std::string events = TempPath("reload-mqtt.jsonl");
  ChildProcess devhost(
      DevhostCommand({"--config", config, "--interval", "0.2", "--mqtt", broker.Url(),
                      "--mqtt-prefix", "reload", "--events", events}));
  const auto current = [](const Messages& got, const std::string& topic) {
    const Messages states = OnTopic(got, topic);
    return !states.empty() && Payload(states.back())["state"] == "current";
  };
  ASSERT_TRUE(subscriber.WaitFor([&](const Messages& got) {
    return current(got, "reload/1/state") && current(got, "reload/2/state");
  }));
  WriteBytes(config, R"({"devices": [)" + entry(1) + "]}");
  ASSERT_EQ(kill(devhost.pid(), SIGHUP), 0);
  const auto stopped = [](const Messages& got) {
    const Messages states = OnTopic(got, "reload/2/state");
    return !states.empty() && Payload(states.back())["state"] == "stopped";
  };
  ASSERT_TRUE(subscriber.WaitFor(stopped));
  const std::size_t values_at_stop = OnTopic(subscriber.Messages(), "reload/1/values").size();
  ASSERT_TRUE(subscriber.WaitFor([values_at_stop](const Messages& got) {
    return OnTopic(got, "reload/1/values").size() >= values_at_stop + 3;
  })) << "device 1 publishes on";
  EXPECT_TRUE(current(subscriber.Messages(), "reload/1/state"));
  EXPECT_EQ(OnTopic(subscriber.Messages(), "reload/status").size(), 1U) << "one connection";

  Subscriber late(broker.port(), "reload/2/state");
  ASSERT_TRUE(late.WaitFor([](const Messages& got) { return !got.empty(); }));
  const Json::Value retained = Payload(late.Messages().front());
  EXPECT_TRUE(late.Messages().front().retained);
  EXPECT_EQ(retained["state"], "stopped");
  EXPECT_TRUE(retained.isMember("last_round")) << late.Messages().front().payload;
  EXPECT_TRUE(Exited0(devhost.Finish(SIGTERM, std::chrono::seconds(10)))) << devhost.Stderr();
  const std::vector<Json::Value> upstream = EventsOf(ReadEvents(events), "upstream");
  ASSERT_FALSE(upstream.empty());
  for (const Json::Value& link : upstream) {
    EXPECT_EQ(link["state"], "connected") << "the link never went down";
  }
}

}  // namespace
