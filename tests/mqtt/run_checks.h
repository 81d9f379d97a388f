#pragma once

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

#include "subscriber.h"

// What the MQTT tests check of a devhost run against what a subscriber got.
using Messages = std::vector<Subscriber::Received>;

// devhost against its own simulator, publishing under the prefix to the
// broker URL (or comma list of them).
std::vector<std::string> DevhostToBroker(const std::string& url, const std::string& prefix,
                                         std::vector<std::string> args);

bool Exited0(int status);

Json::Value Payload(const Subscriber::Received& message);
Messages OnTopic(const Messages& messages, const std::string& topic);
bool HasPayload(const Messages& messages, const std::string& topic, const std::string& payload);

// Each point's state as the run's events leave it: raised or cleared by an
// alarm event, else cleared; every point the device checked is there.
std::map<std::string, std::string> PointStatesOf(const std::vector<Json::Value>& events);

// What a subscriber that connects now sees of the device's points.
std::map<std::string, std::string> RetainedPointStates(int port, const std::string& prefix,
                                                       std::size_t points);

// The transitions of each point as a subscriber received them, without the
// repeats of a state a reconnection publishes again.
std::map<std::string, std::vector<std::string>> ReceivedTransitions(const Messages& messages,
                                                                    const std::string& prefix);

// Each raised or cleared point in the events, in order, after the first round's states.
std::map<std::string, std::vector<std::string>> EventTransitions(
    const std::vector<Json::Value>& events);
