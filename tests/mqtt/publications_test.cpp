/*
 * Feeds a publisher with hand-made service events and compares the messages it returns, their
 * payloads parsed back as JSON. The fixture's builders make the events, and its Of() turns
 * messages that only name a slot into finished ones, so tests about the queue or a stop call the
 * publisher directly instead. The publisher remembers rounds, points and records between the calls
 * of a test, so the order of events matters: a round's record, checks and alarms come before its
 * values, and the first values bring out the points reported so far. The remaining tests walk the
 * retained slots and compare the Home Assistant configurations.
 */
#include "mqtt/publications.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mqtt/discovery.h"
#include "mqtt/outbox.h"
#include "parsed.h"
#include "services/wall_time.h"

namespace {

// Two summary items read from a four-byte record; "fuel" is a rare alarm.
profile::DeviceProfile GensetProfile() {
  profile::DeviceProfile genset;
  genset.device_type = "genset";
  // The two 16-bit fields at offsets 0 and 2 fill these four bytes exactly; a record of any other
  // size yields no summary.
  genset.record_size = 4;
  // The battery's scale of 0.1 turns a stored 275 into 27.5 V.
  genset.record = {{"state", 0, profile::FieldType::kUnsigned16, 1, 1.0, ""},
                   {"battery", 2, profile::FieldType::kUnsigned16, 1, 0.1, "V"}};
  genset.values = {{"Speed", "speed", "rpm", "Engine speed"},
                   {"Volts", "volts", "V", "Generator voltage"},
                   {"Load", "load", "%", "Load"}};
  // Stored 1 and 9 both read "stopped", so the payload also carries the stored number to tell them
  // apart.
  genset.summary = {
      {"engine", "state", {{1, "stopped"}, {7, "running"}, {9, "stopped"}}, "changing"},
      {"battery", "battery", {}, "", 1}};
  // Three values, two summary items, these three points and "any alarm" make the nine
  // configurations that the discovery tests count.
  genset.point_labels = {
      {"fuel", "Fuel level"}, {"overspeed", "Overspeed"}, {"running", "Engine running"}};
  // A status point is published with the kind "status" and is left out of the count of raised
  // alarms.
  genset.status_points = {"running"};
  genset.common_alarms = {"overspeed"};
  return genset;
}

// A record of GensetProfile: the engine's state and the battery in 0.1 V.
std::vector<unsigned char> GensetRecord(std::uint16_t state, std::uint16_t battery) {
  // Each field goes low byte first: state 9 and battery 275 (0x0113) become 09 00 13 01.
  return {static_cast<unsigned char>(state), static_cast<unsigned char>(state >> 8),
          static_cast<unsigned char>(battery), static_cast<unsigned char>(battery >> 8)};
}

// The messages as the link sends them: a LatestOf made by the retained source.
std::vector<mqtt::Message> AsSent(const mqtt::Publications& publications,
                                  std::vector<mqtt::Message> messages) {
  for (mqtt::Message& message : messages) {
    // Such a message names only a slot. Latest() makes it from the state at this moment, so it has
    // to be resolved before the next event goes in. A slot without a message makes value() throw,
    // which fails the test.
    if (mqtt::IsLatestOf(message)) {
      message = publications.Retained()->Latest(message.slot).value();
    }
  }
  return messages;
}

// One publisher for the prefix "site/gen", with states and points at QoS 1, values at QoS 0, and
// neither records nor discovery. Only device 3 has a profile; the lookup gives null for the
// others, which some tests use on purpose.
class PublicationsTest : public ::testing::Test {
 protected:
  explicit PublicationsTest(mqtt::PublicationOptions options = {"site/gen", 1, 0, false, false, {}})
      : publications_(options,
                      [this](unsigned device) { return device == 3 ? &profile_ : nullptr; }) {}

  // Resolves slots at once, so a test sees what would be sent if the broker took the messages
  // right after the event.
  std::vector<mqtt::Message> Of(const services::Event& event) {
    return AsSent(publications_, publications_.Of(event));
  }

  services::BoolCheckEvent Check(std::uint64_t round, const std::string& id,
                                 const std::string& text, bool value) {
    return {3, round, 1, id, "", "", text, value};
  }
  // Check() and Alarm() are separate events as in a real round: a check reports a point's value,
  // and only an alarm event makes the point raised or cleared.
  services::AlarmEvent Alarm(std::uint64_t round, const std::string& id, const std::string& text,
                             bool raised) {
    rule_value change;
    change.id = id;
    change.description = text;
    change.state = raised;
    return {3, round, change};
  }
  services::ValuesEvent Values(std::uint64_t round, float speed) {
    services::ValuesEvent values;
    values.device = 3;
    values.round = round;
    // A number becomes a value with its unit, while a string stands for the device's refusal and
    // is published as an error.
    values.values = {{"Speed", speed}, {"Load", std::string("数据已超时")}};
    return values;
  }

  // Every message of a round: the checks of both points, the alarm, the values.
  std::vector<mqtt::Message> Round(std::uint64_t round, bool overspeed, bool alarm_changes) {
    std::vector<mqtt::Message> all;
    const auto take = [&all](std::vector<mqtt::Message> some) {
      all.insert(all.end(), some.begin(), some.end());
    };
    take(Of(Check(round, "overspeed", "超速", overspeed)));
    // This check is true in every round but has no alarm event here, so the point "running" stays
    // "cleared".
    take(Of(Check(round, "running", "油机运行", true)));
    if (alarm_changes) {
      take(Of(Alarm(round, "overspeed", "超速", overspeed)));
    }
    // The values go last because in the first round their event releases the points that the
    // checks and the alarm reported.
    take(Of(Values(round, 1500.0F)));
    return all;
  }

  // Declared before publications_, so it is built earlier and destroyed later than the publisher,
  // whose lookup hands out a pointer to it.
  profile::DeviceProfile profile_ = GensetProfile();
  mqtt::Publications publications_;
};

// A state event is published by itself, without waiting for a round's values.
TEST_F(PublicationsTest, StateIsRetainedAtTheStatesQos) {
  services::StateEvent state;
  state.device = 3;
  state.state = services::State::kNoReply;
  state.cycles_abandoned = 2;
  const std::vector<mqtt::Message> messages = Of(state);
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].topic, "site/gen/3/state");
  EXPECT_TRUE(messages[0].retain);
  EXPECT_EQ(messages[0].qos, 1);
  const Json::Value payload = Parse(messages[0].payload);
  EXPECT_EQ(payload["state"], "no reply");
  EXPECT_EQ(payload["cycles_abandoned"], 2);
  EXPECT_TRUE(payload["time"].isString());
}

TEST_F(PublicationsTest, ValuesCarryTheirUnitsOrTheDevicesRefusalOncePerRound) {
  // No check was reported before, so no points come with these first values and the message is
  // alone.
  const std::vector<mqtt::Message> first = Of(Values(1, 1500.0F));
  ASSERT_EQ(first.size(), 1U);
  EXPECT_EQ(first[0].topic, "site/gen/3/values");
  EXPECT_FALSE(first[0].retain);
  EXPECT_EQ(first[0].qos, 0);
  const Json::Value payload = Parse(first[0].payload);
  EXPECT_EQ(payload["round"], 1);
  EXPECT_EQ(payload["values"]["Speed"]["value"].asFloat(), 1500.0F);
  EXPECT_EQ(payload["values"]["Speed"]["unit"], "rpm");
  // The refusal takes the place of the number, so a subscriber can tell a value that could not be
  // read from a reading of zero.
  EXPECT_EQ(payload["values"]["Load"]["error"], "数据已超时");
  // An abandoned cycle reports the same round again: nothing new was read.
  EXPECT_TRUE(Of(Values(1, 1500.0F)).empty());
}

// After the first round every point the device reported is on the broker, so
// a subscriber sees what is raised now, and a point an earlier run left
// raised is cleared; later only changes are sent.
TEST_F(PublicationsTest, FirstRoundPublishesEveryPointThenOnlyChanges) {
  std::map<std::string, Json::Value> points;
  for (const mqtt::Message& message : Round(1, true, true)) {
    if (message.topic.find("/points/") != std::string::npos) {
      EXPECT_TRUE(message.retain);
      EXPECT_EQ(message.qos, 1);
      points[message.topic] = Parse(message.payload);
    }
  }
  // "fuel" is in the profile, but no check reported it, so it is not published: two points, not
  // three.
  ASSERT_EQ(points.size(), 2U);
  const Json::Value& overspeed = points["site/gen/3/points/overspeed"];
  EXPECT_EQ(overspeed["state"], "raised");
  EXPECT_EQ(overspeed["kind"], "alarm");
  EXPECT_EQ(overspeed["text"], "超速");
  EXPECT_EQ(overspeed["label"], "Overspeed");
  const Json::Value& running = points["site/gen/3/points/running"];
  EXPECT_EQ(running["state"], "cleared");  // no alarm event raised it: a status never changed
  EXPECT_EQ(running["kind"], "status");

  // The checks of round 2 repeat what is known and no alarm event comes, so the points stay silent
  // even though overspeed is still raised.
  EXPECT_EQ(Round(2, true, false).size(), 1U) << "only the values";
  const std::vector<mqtt::Message> third = Round(3, false, true);
  // One point changed, so there are two messages: the cleared point and then the values.
  ASSERT_EQ(third.size(), 2U);
  EXPECT_EQ(third[0].topic, "site/gen/3/points/overspeed");
  EXPECT_EQ(Parse(third[0].payload)["state"], "cleared");
  EXPECT_EQ(Parse(third[0].payload)["round"], 3);
}

// A first round's point that only reports its present state is made when it
// is sent; one an alarm event changed is a transition and goes as it was.
// With the broker away from the start, the raise and the clear both reach
// it, and the other point its state once, after what waits.
TEST_F(PublicationsTest, AFirstRoundsTransitionIsKeptWhileTheBrokerIsAway) {
  // Nothing is taken from the outbox until both rounds are in it, which plays the part of the
  // absent broker. It gets the retained source because a message that only names a slot is made
  // when it is taken.
  mqtt::Outbox outbox({100, 1 << 20}, publications_.Retained());
  const auto put = [&outbox](const std::vector<mqtt::Message>& messages) {
    for (const mqtt::Message& message : messages) {
      outbox.Put(message);
    }
  };
  // Calls the publisher rather than the fixture's Of(), which would resolve the slots here and
  // hide what this test is about.
  put(publications_.Of(Check(1, "overspeed", "超速", true)));
  put(publications_.Of(Check(1, "running", "油机运行", true)));
  put(publications_.Of(Alarm(1, "overspeed", "超速", true)));
  const std::vector<mqtt::Message> first = publications_.Of(Values(1, 1500.0F));
  ASSERT_EQ(first.size(), 3U);
  EXPECT_EQ(first[0].topic, "site/gen/3/points/overspeed") << "the transition, made now";
  EXPECT_TRUE(mqtt::IsLatestOf(first[1])) << "the present state, made when sent";
  put(first);
  put(publications_.Of(Alarm(2, "overspeed", "超速", false)));
  put(publications_.Of(Values(2, 1500.0F)));
  std::vector<std::string> sent;
  while (const std::optional<mqtt::Message> message = outbox.Take()) {
    // "site/gen/3/" is 11 characters long, so the rest of the topic is left. A values payload has
    // no "state", which reads as an empty string and leaves two spaces, as in "values  1".
    sent.push_back(message->topic.substr(11) + " " + Parse(message->payload)["state"].asString() +
                   " " + Parse(message->payload)["round"].asString());
  }
  // The point "running" was put in during round 1 yet comes out last, because slots are sent after
  // the waiting messages. Overspeed keeps both its transitions, each with its own round.
  EXPECT_EQ(sent, (std::vector<std::string>{"points/overspeed raised 1", "values  1",
                                            "points/overspeed cleared 2", "values  2",
                                            "points/running cleared 1"}));
}

// Slots of two devices made in turn, and a point one of them reports later:
// each slot makes the message of its own topic.
TEST_F(PublicationsTest, EverySlotOfDevicesMadeInTurnMakesItsOwnTopic) {
  services::StateEvent state;
  state.device = 3;
  Of(state);
  // Device 4 has no profile, yet its state and points get slots like those of device 3.
  state.device = 4;
  Of(state);
  Round(1, true, true);
  for (const char* id : {"fuel", "running"}) {
    Of(services::BoolCheckEvent{4, 1, 1, id, "", "", id, false});
  }
  services::ValuesEvent values = Values(1, 1500.0F);
  values.device = 4;
  Of(values);
  // This point of device 3 is first reported after device 4 has its slots, so the slots of one
  // device are not next to each other.
  Of(Alarm(2, "fuel", "燃油", true));
  const std::shared_ptr<const mqtt::RetainedSource> retained = publications_.Retained();
  // A multiset keeps duplicates, so two slots making the same topic would show up in the
  // comparison.
  std::multiset<std::string> topics;
  for (std::uint32_t slot = 0; slot < retained->Slots(); ++slot) {
    const std::optional<mqtt::Message> latest = retained->Latest(slot);
    ASSERT_TRUE(latest) << slot;
    EXPECT_EQ(latest->slot, slot);
    // "site/gen/" is 9 characters long; what is left begins with the device's number.
    topics.insert(latest->topic.substr(9));
  }
  // Two states, two points for each device and the late "fuel" make seven. Values are not retained
  // and have no slot.
  EXPECT_EQ(topics, (std::multiset<std::string>{"3/state", "4/state", "3/points/overspeed",
                                                "3/points/running", "4/points/fuel",
                                                "4/points/running", "3/points/fuel"}));
}

// A round's values carry what Home Assistant's summary sensors and "Any
// alarm" read: the summary of that round's record and the alarms raised now,
// status points not counted.
TEST_F(PublicationsTest, ValuesCarryTheRoundsSummaryAndTheAlarmsRaised) {
  // The record has to come before the values of its round, since their summary is made from it.
  Of(services::PublishEvent{3, 1, 5077, GensetRecord(9, 275)});
  // A raised status point beside a raised alarm: counting both would give 2 where 1 is expected
  // below.
  Of(Alarm(1, "running", "油机运行", true));
  Of(Alarm(1, "overspeed", "超速", true));
  const std::vector<mqtt::Message> first = Of(Values(1, 1500.0F));
  ASSERT_EQ(first.size(), 3U) << "the two points, then the values";
  const Json::Value values = Parse(first[2].payload);
  EXPECT_EQ(values["summary"]["engine"]["state"], "stopped");
  EXPECT_EQ(values["summary"]["engine"]["stored"], 9);
  EXPECT_EQ(values["summary"]["battery"]["value"].asFloat(), 27.5F);
  EXPECT_EQ(values["summary"]["battery"]["unit"], "V");
  EXPECT_EQ(values["alarms"], 1);
  // Compared in the raw text, because a parsed Json::Value sorts its members by name and no longer
  // shows their order.
  EXPECT_LT(first[2].payload.find("\"values\""), first[2].payload.find("\"summary\""));

  Of(Alarm(2, "overspeed", "超速", false));
  // The cleared point may come in front, so the values are taken from the back.
  const Json::Value second = Parse(Of(Values(2, 1500.0F)).back().payload);
  EXPECT_EQ(second["alarms"], 0);
  EXPECT_FALSE(second.isMember("summary")) << "no record was read in round 2";

  // One byte where the profile expects four: the round has a record, but none that a summary can
  // be read from.
  Of(services::PublishEvent{3, 3, 5077, {0x07}});
  EXPECT_FALSE(Parse(Of(Values(3, 1500.0F)).back().payload).isMember("summary"))
      << "a record of another size";
}

// A clean stop leaves no device "current" at the broker: each state says it is
// no longer polled, since when, and its last round; a reconnection sends that.
TEST_F(PublicationsTest, AStopLeavesEveryDeviceStoppedWithItsLastRound) {
  services::PublishEvent record{3, 1, 5077, GensetRecord(7, 240)};
  // A fixed time different from that of the stop, so a payload that mixed up "time" and
  // "last_round" would fail.
  record.time = services::WallClock::from_time_t(1700000000);
  Of(record);
  services::StateEvent current;
  current.device = 3;
  current.state = services::State::kCurrent;
  Of(current);
  // Device 4 reports a state but never a record, so it must be stopped without a last round.
  services::StateEvent other;
  other.device = 4;
  Of(other);

  const services::WallTime stop = services::WallClock::from_time_t(1700000100);
  const std::vector<mqtt::Message> stopped = publications_.Stopped(stop);
  ASSERT_EQ(stopped.size(), 2U);
  std::map<std::string, Json::Value> payloads;
  for (const mqtt::Message& message : stopped) {
    EXPECT_TRUE(message.retain);
    EXPECT_EQ(message.qos, 1);
    payloads[message.topic] = Parse(message.payload);
    // The retained source must now hold the stopped state as well, or a reconnection would put the
    // earlier "current" back on the broker.
    EXPECT_EQ(publications_.Retained()->Latest(message.slot)->payload, message.payload);
  }
  const Json::Value& three = payloads["site/gen/3/state"];
  EXPECT_EQ(three["state"], "stopped");
  EXPECT_EQ(three["time"], services::IsoLocalTime(stop));
  EXPECT_EQ(three["last_round"], services::IsoLocalTime(record.time));
  EXPECT_EQ(payloads["site/gen/4/state"]["state"], "stopped");
  EXPECT_FALSE(payloads["site/gen/4/state"].isMember("last_round")) << "never read";
}

// The same device with records and discovery switched on, and with QoS 2 for retained messages and
// 1 for values and records, so the two settings can be told apart.
class RecordsAndDiscovery : public PublicationsTest {
 protected:
  RecordsAndDiscovery() : PublicationsTest({"site/gen", 2, 1, true, true, {}}) {}
};

TEST_F(RecordsAndDiscovery, RecordAtValuesQosAndAConfigPerValueAndPointOnce) {
  // Two bytes do not match the profile's record size, but the record is still published as it
  // came; only the summary depends on the size.
  const std::vector<mqtt::Message> first = Of(services::PublishEvent{3, 1, 5077, {0x01, 0xab}});
  std::vector<std::string> configs;
  const mqtt::Message* record = nullptr;
  for (const mqtt::Message& message : first) {
    // rfind() with position 0 looks only at the start of the topic, so this is a test of the
    // prefix.
    if (message.topic.rfind("homeassistant/", 0) == 0) {
      EXPECT_TRUE(message.retain);
      EXPECT_EQ(message.qos, 2);
      configs.push_back(message.topic);
      const Json::Value config = Parse(message.payload);
      // Two topics decide whether an entity is available: the publisher's own status and the state
      // of this device.
      EXPECT_EQ(config["availability"][0]["topic"], "site/gen/status");
      EXPECT_EQ(config["availability"][1]["topic"], "site/gen/3/state");
      EXPECT_EQ(config["device"]["identifiers"][0], "site_gen_3");
      if (message.topic == "homeassistant/sensor/site_gen/3_Speed/config") {
        EXPECT_EQ(config["state_topic"], "site/gen/3/values");
        EXPECT_EQ(config["unit_of_measurement"], "rpm");
        EXPECT_EQ(config["name"], "Engine speed");
      }
      if (message.topic == "homeassistant/binary_sensor/site_gen/3_overspeed/config") {
        EXPECT_EQ(config["state_topic"], "site/gen/3/points/overspeed");
        EXPECT_EQ(config["payload_on"], "raised");
        EXPECT_EQ(config["device_class"], "problem");
      }
    } else {
      record = &message;
    }
  }
  // Comparing vectors also fixes the order: the values and summary items as the profile lists
  // them, then "any alarm", then the points sorted by id.
  EXPECT_EQ(configs,
            (std::vector<std::string>{"homeassistant/sensor/site_gen/3_Speed/config",
                                      "homeassistant/sensor/site_gen/3_Volts/config",
                                      "homeassistant/sensor/site_gen/3_Load/config",
                                      "homeassistant/sensor/site_gen/3_summary_engine/config",
                                      "homeassistant/sensor/site_gen/3_summary_battery/config",
                                      "homeassistant/binary_sensor/site_gen/3_any_alarm/config",
                                      "homeassistant/binary_sensor/site_gen/3_fuel/config",
                                      "homeassistant/binary_sensor/site_gen/3_overspeed/config",
                                      "homeassistant/binary_sensor/site_gen/3_running/config"}));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->topic, "site/gen/3/record");
  EXPECT_EQ(record->qos, 1);
  // Each byte becomes two lower-case hex digits with the leading zero kept, so 0x01 0xab reads
  // "01ab".
  EXPECT_EQ(Parse(record->payload)["record"], "01ab");
  EXPECT_EQ(Of(services::PublishEvent{3, 2, 5077, {0x02}}).size(), 1U) << "configs once";
}

// The broker is given every retained topic's present state again after a
// reconnection from what the publisher keeps: the same message as published.
TEST_F(RecordsAndDiscovery, EveryRetainedTopicsLatestMessageIsMadeAgainTheSame) {
  std::map<std::string, mqtt::Message> published;
  const auto keep = [&published](const std::vector<mqtt::Message>& messages) {
    for (const mqtt::Message& message : messages) {
      if (message.retain) {
        // A later message replaces an earlier one on the same topic, just as a broker keeps only
        // the last retained message.
        published[message.topic] = message;
      }
    }
  };
  services::StateEvent state;
  state.device = 3;
  keep(Of(state));
  // No record event is sent in this test; the nine configurations come out with the events used
  // here.
  keep(Round(1, true, true));
  keep(Round(2, false, true));
  const std::shared_ptr<const mqtt::RetainedSource> retained = publications_.Retained();
  std::map<std::string, mqtt::Message> made;
  for (std::uint32_t slot = 0; slot < retained->Slots(); ++slot) {
    if (const std::optional<mqtt::Message> latest = retained->Latest(slot)) {
      EXPECT_EQ(latest->slot, slot);
      made[latest->topic] = *latest;
    }
  }
  // Slots without a message are skipped above, so the sizes are compared to catch a topic that
  // could not be made again.
  ASSERT_EQ(made.size(), published.size());
  EXPECT_EQ(made.size(), 1U + 2U + 9U) << "the state, two points, nine configurations";
  for (const auto& [topic, message] : published) {
    // A topic missing from the map gives an empty message here, which then fails the comparison.
    EXPECT_EQ(made[topic].payload, message.payload) << topic;
    EXPECT_EQ(made[topic].qos, message.qos) << topic;
    EXPECT_TRUE(made[topic].retain) << topic;
  }
  // Raised in round 1 and cleared in round 2: the slot holds the last state, not the first.
  EXPECT_EQ(Parse(made["site/gen/3/points/overspeed"].payload)["state"], "cleared");
}

// Prefixes that differ only where '/' and '_' stand would share one node id
// and one set of unique ids if both became '_'; each prefix has its own.
TEST(Discovery, EveryPrefixHasItsOwnNodeAndUniqueIds) {
  profile::DeviceProfile genset = GensetProfile();
  // Each call builds a new publisher, so the configurations, which are sent once per publisher,
  // come out every time.
  const auto ids = [&genset](const std::string& prefix) {
    mqtt::Publications publications({prefix, 1, 0, false, true, {}},
                                    [&genset](unsigned) { return &genset; });
    std::set<std::string> seen;
    for (const mqtt::Message& config :
         AsSent(publications, publications.Of(services::PublishEvent{1, 1, 5077, {}}))) {
      // Topics and unique ids go into one set: nine configurations give 18 strings, and fewer if
      // any two were equal.
      seen.insert(config.topic);
      seen.insert(Parse(config.payload)["unique_id"].asString());
    }
    return seen;
  };
  // With '_' for both characters, the first three prefixes would all become "x_y_z".
  const std::vector<std::string> prefixes = {"x_y/z", "x/y_z", "x/y/z", "x-y/z", "x.y/z", "x/y.z"};
  std::set<std::string> all;
  for (const std::string& prefix : prefixes) {
    const std::set<std::string> of_prefix = ids(prefix);
    EXPECT_EQ(of_prefix.size(), 18U) << prefix;
    all.insert(of_prefix.begin(), of_prefix.end());
  }
  // Six prefixes with 18 strings each must give 108 in the union; a shared topic or id makes it
  // smaller.
  EXPECT_EQ(all.size(), 18U * prefixes.size()) << "two prefixes share a topic or unique id";
  // Prefixes of letters, digits, '-' and '/' keep the ids they had.
  EXPECT_EQ(ids("igntc/site-1").count("homeassistant/sensor/igntc_site-1/1_Speed/config"), 1U);
  // A '/' becomes '_', so a '_' of the prefix has to be written differently: as "__5f", 5f being
  // its ASCII code in hex.
  EXPECT_EQ(ids("x_y/z").count("homeassistant/sensor/x__5fy_z/1_Speed/config"), 1U);
}

// Home Assistant's device carries the name given, in every configuration and
// in the one made again for a reconnection; a device without one keeps its
// type and id.
TEST(Discovery, TheDeviceIsNamedAsGivenElseByTypeAndId) {
  profile::DeviceProfile genset = GensetProfile();
  // Only device 1 gets a name. Its quotes and non-ASCII letter also check that the name survives
  // being written as JSON.
  mqtt::Publications publications({"site", 1, 0, false, true, {{1, "北 genset \"A\""}}},
                                  [&genset](unsigned) { return &genset; });
  const auto names = [&publications](unsigned device) {
    std::set<std::string> seen;
    for (const mqtt::Message& config :
         AsSent(publications, publications.Of(services::PublishEvent{device, 1, 5077, {}}))) {
      seen.insert(Parse(config.payload)["device"]["name"].asString());
    }
    return seen;
  };
  // A set with a single element means that every configuration carried the same name.
  EXPECT_EQ(names(1), std::set<std::string>{"北 genset \"A\""});
  EXPECT_EQ(names(2), std::set<std::string>{genset.device_type + " 2"});
  const std::shared_ptr<const mqtt::RetainedSource> retained = publications.Retained();
  std::size_t remade = 0;
  for (std::uint32_t slot = 0; slot < retained->Slots(); ++slot) {
    const std::optional<mqtt::Message> latest = retained->Latest(slot);
    // Picks the configurations of device 1; those of device 2 are in the same retained source.
    if (latest && latest->topic.find("/site/1_") != std::string::npos) {
      EXPECT_EQ(Parse(latest->payload)["device"]["name"], "北 genset \"A\"") << latest->topic;
      ++remade;
    }
  }
  // Without this count the loop would also pass if no configuration of device 1 had been made
  // again.
  EXPECT_EQ(remade, mqtt::HomeAssistantConfigCount(genset)) << "every configuration of device 1";
}

}  // namespace
