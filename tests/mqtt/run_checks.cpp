/*
 * Helpers that start devhost against a broker and bring its printed events and a subscriber's
 * messages into the same form. One pair of functions gives the final state of each point, the
 * other the sequence of its states, each time as a map from point id, so a test can compare the
 * two sides directly. The topics looked at are those of device 1.
 */
#include "run_checks.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "devhost_harness.h"
#include "sim_harness.h"

std::vector<std::string> DevhostToBroker(const std::string& url, const std::string& prefix,
                                         std::vector<std::string> args) {
  // Set in the test's own environment, from which child processes started later inherit it; an
  // earlier value is replaced.
  setenv("DEVHOST_SIMULATOR", SimulatorCommand().c_str(), 1);
  // The common options go in front, so the test's own arguments follow them on the command line.
  args.insert(args.begin(), {"--simulate", "--mqtt", url, "--mqtt-prefix", prefix});
  return DevhostCommand(args);
}

// The exit code has a meaning only if the process ended by itself, so one killed by a signal
// counts as failed.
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

std::map<std::string, std::string> PointStatesOf(const std::vector<Json::Value>& events) {
  std::map<std::string, std::string> states;
  for (const Json::Value& check : EventsOf(events, "check")) {
    // Gives each checked point a default; the alarms are gone through afterwards and overwrite it,
    // so the last alarm event decides.
    states.emplace(check["id"].asString(), "cleared");
  }
  for (const Json::Value& alarm : EventsOf(events, "alarm")) {
    states[alarm["id"].asString()] = alarm["state"].asString();
  }
  return states;
}

std::map<std::string, std::string> RetainedPointStates(int port, const std::string& prefix,
                                                       std::size_t points) {
  const std::string topics = prefix + "/1/points/";
  Subscriber late(port, topics + "#");
  // Does not end the test when messages are missing: the states that did arrive are still
  // returned, and the comparison shows which are absent.
  EXPECT_TRUE(late.WaitFor([points](const Messages& got) { return got.size() >= points; }))
      << late.Messages().size() << " of " << points;
  std::map<std::string, std::string> states;
  for (const Subscriber::Received& message : late.Messages()) {
    EXPECT_TRUE(message.retained) << message.topic;
    states[message.topic.substr(topics.size())] = Payload(message)["state"].asString();
  }
  return states;
}

std::map<std::string, std::vector<std::string>> ReceivedTransitions(const Messages& messages,
                                                                    const std::string& prefix) {
  const std::string topics = prefix + "/1/points/";
  std::map<std::string, std::vector<std::string>> received;
  std::map<std::string, std::string> last_payload;
  for (const Subscriber::Received& message : messages) {
    // Only a payload equal to the previous one on its topic is dropped: A, A, B counts as two
    // states. Payloads are compared rather than states, so a point raised again in a later round
    // is kept.
    if (message.topic.rfind(topics, 0) != 0 || last_payload[message.topic] == message.payload) {
      continue;
    }
    last_payload[message.topic] = message.payload;
    received[message.topic.substr(topics.size())].push_back(Payload(message)["state"].asString());
  }
  return received;
}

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
      // Replaces the "cleared" set by the check, since the first round publishes each point once
      // with its resulting state. A point raised in round 1 and cleared in round 2 gives raised,
      // cleared, without a "cleared" in front.
      states = {alarm["state"].asString()};
    } else {
      states.push_back(alarm["state"].asString());
    }
  }
  return transitions;
}
