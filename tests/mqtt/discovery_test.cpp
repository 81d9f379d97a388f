// Home Assistant's discovery configurations held against what Home Assistant
// documents for MQTT sensors and binary sensors: the keys each takes, the
// units it takes for a device class, enum sensors and entity categories.
#include "mqtt/discovery.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "parsed.h"
#include "profile/profile_reader.h"

namespace {

// The keys of the MQTT sensor and binary sensor pages that devhost may send.
const std::set<std::string> kCommonKeys = {"availability",  "availability_mode",  "device",
                                           "device_class",  "enabled_by_default", "entity_category",
                                           "name",          "state_topic",        "unique_id",
                                           "value_template"};
// Checked besides the common keys, by the component in the topic: a sensor key on a binary sensor
// is reported as unknown, and so is payload_on or payload_off on a sensor.
const std::set<std::string> kSensorKeys = {"options", "state_class", "unit_of_measurement"};
const std::set<std::string> kBinarySensorKeys = {"payload_on", "payload_off"};

// The units Home Assistant takes for the sensor device classes devhost uses.
const std::map<std::string, std::set<std::string>> kClassUnits = {
    {"voltage", {"V", "mV", "µV", "kV", "MV"}},
    {"current", {"A", "mA"}},
    {"frequency", {"Hz", "kHz", "MHz", "GHz"}},
    {"power", {"W", "kW", "MW", "GW", "TW", "mW", "BTU/h"}},
    {"apparent_power", {"VA", "mVA", "kVA"}},
    {"reactive_power", {"var", "mvar", "kvar"}},
    {"temperature", {"°C", "°F", "K"}},
    {"pressure", {"Pa", "kPa", "hPa", "bar", "cbar", "mbar", "mmHg", "inHg", "psi"}},
};
// Kept apart from kClassUnits because the kind of entity decides which table applies: "power" is
// in both, and needs a unit only on a sensor.
const std::set<std::string> kBinaryClasses = {"problem", "running", "power"};

// What Home Assistant would refuse or warn of in a configuration on topic;
// empty when nothing.
std::vector<std::string> SchemaProblems(const std::string& topic, const Json::Value& config) {
  // Problems add up, so one call names each broken rule it reaches; only a topic that does not
  // match ends the check early.
  std::vector<std::string> problems;
  const auto problem = [&problems](const std::string& what) { problems.push_back(what); };
  std::smatch parts;
  // Static, so the expression is compiled once for the several hundred calls. Neither id may hold
  // a dot: "homeassistant/sensor/n.1/x/config" does not match.
  static const std::regex kTopic(
      "homeassistant/(sensor|binary_sensor)/[A-Za-z0-9_-]+/[A-Za-z0-9_-]+/config");
  if (!std::regex_match(topic, parts, kTopic)) {
    problem("topic " + topic);
    return problems;
  }
  // The first group is the component. The rules below depend on it, which is why a topic that
  // fails to match has already returned.
  const bool sensor = parts[1] == "sensor";
  for (const std::string& key : config.getMemberNames()) {
    if (kCommonKeys.count(key) == 0 && (sensor ? kSensorKeys : kBinarySensorKeys).count(key) == 0) {
      problem("key " + key);
    }
  }
  // config is const, so a missing key reads as null instead of being added. Null is no string, and
  // a missing key and an empty text give the same problem.
  for (const char* key : {"name", "unique_id", "state_topic", "value_template"}) {
    if (!config[key].isString() || config[key].asString().empty()) {
      problem(std::string("no ") + key);
    }
  }
  if (!config["device"]["identifiers"].isArray() || config["device"]["identifiers"].empty()) {
    problem("device without identifiers");
  }
  // A missing availability is null and has nothing to iterate, so it passes; each entry that is
  // there needs a topic.
  for (const Json::Value& availability : config["availability"]) {
    if (!availability["topic"].isString()) {
      problem("availability without topic");
    }
  }
  const std::set<std::string> modes = {"all", "any", "latest"};
  if (config.isMember("availability_mode") &&
      modes.count(config["availability_mode"].asString()) == 0) {
    problem("availability_mode");
  }
  // Diagnostic is the one category accepted here; "config" is reported, as Home Assistant keeps it
  // for entities that can be set.
  if (config.isMember("entity_category") && config["entity_category"] != "diagnostic") {
    problem("entity_category " + config["entity_category"].asString());
  }
  if (config.isMember("enabled_by_default") && !config["enabled_by_default"].isBool()) {
    problem("enabled_by_default is no boolean");
  }
  // Null converts to an empty string, so a configuration without a device class goes on as "" and
  // skips the class checks.
  const std::string device_class = config["device_class"].asString();
  // Binary sensors end here: state_class, unit_of_measurement and options were already reported as
  // unknown keys for them.
  if (!sensor) {
    if (!device_class.empty() && kBinaryClasses.count(device_class) == 0) {
      problem("binary sensor class " + device_class);
    }
    return problems;
  }
  const std::set<std::string> state_classes = {"measurement", "total", "total_increasing"};
  if (config.isMember("state_class") &&
      state_classes.count(config["state_class"].asString()) == 0) {
    problem("state_class " + config["state_class"].asString());
  }
  // Three exclusive cases: an enum needs options and takes no state class or unit; any other
  // sensor may not have options; a sensor with another class needs one of its units. Without a
  // class the unit is free, which lets 1_RPM use "rpm".
  if (device_class == "enum") {
    if (config.isMember("state_class") || config.isMember("unit_of_measurement")) {
      problem("enum with a state class or unit");
    }
    if (!config["options"].isArray() || config["options"].empty()) {
      problem("enum without options");
    }
  } else if (config.isMember("options")) {
    problem("options without enum");
  } else if (!device_class.empty()) {
    const auto units = kClassUnits.find(device_class);
    if (units == kClassUnits.end()) {
      // The unit is looked up only for a known class. A missing unit reads as "", which no class
      // lists, so a class without a unit is a problem too.
      problem("sensor class " + device_class);
    } else if (units->second.count(config["unit_of_measurement"].asString()) == 0) {
      problem("unit " + config["unit_of_measurement"].asString() + " of " + device_class);
    }
  }
  return problems;
}

// Loads the profile on the first call and hands out the same object afterwards, so the reference
// stays valid for the whole run. IGNTC_SOURCE_DIR must be set in the environment before that first
// call.
const profile::DeviceProfile& Shipped() {
  static const profile::DeviceProfile igntc = profile::LoadProfile(
      std::string(std::getenv("IGNTC_SOURCE_DIR")) + "/igntc/profile/igntc.json");
  return igntc;
}

// Every configuration of the shipped profile, by object id ("1_RPM").
std::map<std::string, Json::Value> ShippedConfigs() {
  const mqtt::DiscoveryTopics topics{"igntc/site1", "igntc/site1/status", "igntc/site1/1"};
  std::map<std::string, Json::Value> configs;
  for (std::size_t i = 0; i < mqtt::HomeAssistantConfigCount(Shipped()); ++i) {
    const mqtt::Message message = mqtt::HomeAssistantConfig(topics, 1, "", Shipped(), i);
    const Json::Value config = Parse(message.payload);
    // EXPECT rather than ASSERT: the loop goes on and reports each bad configuration, and a gtest
    // ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(SchemaProblems(message.topic, config), std::vector<std::string>{})
        << message.topic << " " << message.payload;
    // Cuts out the part between the last two slashes. In "homeassistant/sensor/n/1_x/config" end
    // is 26 and the slash before it is at 22, so 3 characters from 23 give "1_x".
    const std::size_t end = message.topic.rfind('/');
    configs[message.topic.substr(message.topic.rfind('/', end - 1) + 1,
                                 end - message.topic.rfind('/', end - 1) - 1)] = config;
  }
  return configs;
}

TEST(Discovery, EveryShippedConfigurationIsOneHomeAssistantTakes) {
  const std::map<std::string, Json::Value> configs = ShippedConfigs();
  // 359 in all. The map keeps one entry per object id, so two configurations sharing an id would
  // also make this count fall short.
  ASSERT_EQ(configs.size(), 10U + 3U + 1U + 345U);

  const struct {
    const char* id;
    const char* device_class;  // "" none
    const char* unit;
  } measurements[] = {
      {"1_Gen_V_L1_N", "voltage", "V"},      {"1_Gen_V_L3_L1", "voltage", "V"},
      {"1_Gen_A_L2", "current", "A"},        {"1_RPM", "", "rpm"},
      {"1_summary_battery", "voltage", "V"},
  };
  for (const auto& m : measurements) {
    const Json::Value& config = configs.at(m.id);
    EXPECT_EQ(config["state_class"], "measurement") << m.id;
    // Compared as text, so that a missing device_class equals the "" in the table.
    EXPECT_EQ(config["device_class"].asString(), m.device_class) << m.id;
    EXPECT_EQ(config["unit_of_measurement"], m.unit) << m.id;
  }
  EXPECT_EQ(configs.at("1_summary_battery")["value_template"],
            "{{ value_json['summary']['battery']['value'] }}");

  const struct {
    const char* id;
    std::vector<std::string> options;
  } states[] = {{"1_summary_engine", {"stopped", "running", "changing"}},
                {"1_summary_control", {"automatic", "manual"}}};
  for (const auto& state : states) {
    const Json::Value& config = configs.at(state.id);
    EXPECT_EQ(config["device_class"], "enum") << state.id;
    std::vector<std::string> options;
    for (const Json::Value& option : config["options"]) {
      options.push_back(option.asString());
    }
    // Compared as vectors: the order of the options counts, not only their presence.
    EXPECT_EQ(options, state.options) << state.id;
  }
  EXPECT_EQ(configs.at("1_summary_engine")["name"], "Engine");
  EXPECT_EQ(configs.at("1_any_alarm")["value_template"],
            "{{ 'raised' if value_json.alarms > 0 else 'cleared' }}");
}

// An operator sees the summary alarm, the status points and the common
// alarms; the other alarms are diagnostics, off until a user turns them on.
TEST(Discovery, OnlyTheAlarmsThatMatterAreShown) {
  std::set<std::string> shown;
  std::size_t diagnostics = 0;
  for (const auto& [id, config] : ShippedConfigs()) {
    const bool diagnostic = config["entity_category"] == "diagnostic";
    // Together these two lines say that a diagnostic has enabled_by_default set to false and the
    // others leave the key out; a missing key reads as false in the second.
    EXPECT_EQ(diagnostic, config.isMember("enabled_by_default")) << id;
    EXPECT_EQ(config["enabled_by_default"].asBool(), false) << id;
    if (diagnostic) {
      // Entities that are not diagnostic and take their state from elsewhere than a point topic,
      // such as the measurements, are counted on neither side.
      ++diagnostics;
    } else if (config["state_topic"].asString().find("/points/") != std::string::npos) {
      // Drops the leading "1_" so that the rest compares with the profile's point ids.
      shown.insert(id.substr(2));
    }
  }
  // A copy, so the insert below leaves the shared profile alone. Being a set, it counts a point
  // that is both status and common alarm once, which the 345 split into shown and diagnostic
  // relies on.
  std::set<std::string> expected = Shipped().status_points;
  expected.insert(Shipped().common_alarms.begin(), Shipped().common_alarms.end());
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(diagnostics, 345U - expected.size());
}

// The check above can fail: each configuration here breaks one rule.
TEST(Discovery, TheSchemaCheckFindsWhatHomeAssistantRefuses) {
  const std::string sensor = "homeassistant/sensor/n/1_x/config";
  const std::string binary = "homeassistant/binary_sensor/n/1_x/config";
  // Left without its closing brace, so that each case can append one more member before the object
  // is closed.
  const std::string good =
      R"({"name":"X","unique_id":"n_1_x","state_topic":"t","value_template":"{{ value }}",)"
      R"("device":{"identifiers":["n_1"]},"availability":[{"topic":"s"}])";
  const struct {
    const char* name;
    const std::string& topic;
    std::string extra;
  } cases[] = {
      {"unit of another class", sensor, R"("device_class":"voltage","unit_of_measurement":"A")"},
      {"unknown class", sensor, R"("device_class":"speedy","unit_of_measurement":"rpm")"},
      {"enum with a unit", sensor,
       R"("device_class":"enum","options":["a"],"unit_of_measurement":"V")"},
      {"enum without options", sensor, R"("device_class":"enum")"},
      {"options without enum", sensor, R"("options":["a"])"},
      {"config category", sensor, R"("entity_category":"config")"},
      {"state class", sensor, R"("state_class":"average")"},
      {"misspelt key", sensor, R"("stat_class":"measurement")"},
      {"binary key on a sensor", sensor, R"("payload_on":"raised")"},
      {"enabled as text", binary, R"("enabled_by_default":"false")"},
  };
  // The base has to pass by itself; otherwise the cases below would be refused whatever their
  // extra member was.
  EXPECT_EQ(SchemaProblems(sensor, Parse(good + "}")), std::vector<std::string>{});
  for (const auto& c : cases) {
    EXPECT_FALSE(SchemaProblems(c.topic, Parse(good + "," + c.extra + "}")).empty()) << c.name;
  }
  EXPECT_FALSE(SchemaProblems("homeassistant/sensor/n.1/x/config", Parse(good + "}")).empty());
}

}  // namespace
