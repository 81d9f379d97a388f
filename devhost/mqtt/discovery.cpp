/*
 * Makes the Home Assistant discovery messages of one device, one per call, from its profile. An
 * index is mapped onto the profile's values, its summary items, one combined alarm and its points,
 * in that order, so the count and the lookup must change together. Each call builds a short-lived
 * object with the device's identity and availability; the chosen entity adds its state topic,
 * template and classes to that base, which becomes a retained message.
 */
#include "discovery.h"

#include <json/value.h>
#include <json/writer.h>

#include <cctype>
#include <iterator>

#include "profile/record_summary.h"

namespace mqtt {
namespace {

// Home Assistant's sensor device classes by unit, each unit one that Home
// Assistant takes for its class. A unit missing here gives a sensor of no
// class, which Home Assistant takes with any unit.
struct UnitClass {
  const char* unit;
  const char* device_class;
};
constexpr UnitClass kUnitClasses[] = {
    {"V", "voltage"},         {"mV", "voltage"},
    {"A", "current"},         {"mA", "current"},
    {"Hz", "frequency"},      {"kHz", "frequency"},
    {"W", "power"},           {"kW", "power"},
    {"VA", "apparent_power"}, {"var", "reactive_power"},
    {"°C", "temperature"},    {"°F", "temperature"},
    {"K", "temperature"},     {"Pa", "pressure"},
    {"kPa", "pressure"},      {"bar", "pressure"},
    {"mbar", "pressure"},     {"psi", "pressure"},
};

// Matches byte for byte, so case counts: "kW" gives "power", while "KW" or an empty unit gives
// null.
const char* DeviceClassOf(const std::string& unit) {
  for (const UnitClass& known : kUnitClasses) {
    if (unit == known.unit) {
      return known.device_class;
    }
  }
  return nullptr;
}

// Home Assistant takes letters, digits, '_' and '-' in a node or object id.
std::string IdText(const std::string& text) {
  std::string id;
  for (const char c : text) {
    // The cast keeps bytes above 127 from reaching isalnum as negative numbers, for which its
    // result is undefined. Each byte is judged alone, so "°C" in UTF-8 becomes "__C".
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
    id += plain ? c : '_';
  }
  return id;
}

// The prefix as a node id, one-to-one: letters, digits and '-' stay, '/'
// becomes '_' and any other byte "__" and two hex digits. A prefix has no
// empty level, so a lone '_' is always a '/' and "__" always a byte.
std::string NodeId(const std::string& prefix) {
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  for (const char c : prefix) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-') {
      id += c;
    } else if (c == '/') {
      id += '_';
    } else {
      // A literal '_' lands here too: "a_b" becomes "a__5fb" and cannot be taken for "a/b", which
      // becomes "a_b".
      id += "__";
      id += kHex[byte >> 4];
      id += kHex[byte & 0xf];
    }
  }
  return id;
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  // Units such as "°C" stay UTF-8 in the payload instead of becoming escapes.
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

// "engine" as an entity's name: "Engine".
std::string Capitalised(std::string text) {
  if (!text.empty()) {
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  }
  return text;
}

// A number in the unit, kept as statistics.
void Measurement(Json::Value& config, const std::string& unit) {
  if (!unit.empty()) {
    config["unit_of_measurement"] = unit;
  }
  if (const char* device_class = DeviceClassOf(unit)) {
    config["device_class"] = device_class;
  }
  config["state_class"] = "measurement";
}

// Keeps references to the topics and the profile, so both must outlive it.
class DeviceConfigs {
 public:
  DeviceConfigs(const DiscoveryTopics& topics, unsigned device, const std::string& name,
                const profile::DeviceProfile& profile)
      : topics_(topics),
        profile_(profile),
        node_(NodeId(topics.prefix)),
        device_(std::to_string(device)) {
    // Home Assistant groups entities into a device by this identifier; the prefix in it keeps
    // device 1 of two hosts apart.
    identity_["identifiers"].append(node_ + "_" + device_);
    identity_["name"] = name.empty() ? profile.device_type + " " + device_ : name;
    identity_["model"] = profile.device_type;
    Json::Value host;
    host["topic"] = topics.status;
    Json::Value current;
    current["topic"] = topics.device + "/state";
    // The device's state is JSON, so the template turns it into Home Assistant's default words
    // "online" and "offline". The host's topic already holds those words and needs no template.
    current["value_template"] = "{{ 'online' if value_json.state == 'current' else 'offline' }}";
    availability_.append(host);
    availability_.append(current);
  }

  Message Sensor(const profile::ValueInfo& value) const {
    Json::Value config = Common(value.name, value.label);
    config["state_topic"] = topics_.device + "/values";
    config["value_template"] = "{{ value_json['values']['" + value.name + "']['value'] }}";
    Measurement(config, value.unit);
    return Config("sensor", value.name, config);
  }

  // A state by its name, one of the item's; a value in its field's unit.
  Message SummarySensor(const profile::SummaryItem& item) const {
    const std::string id = "summary_" + item.label;
    Json::Value config = Common(id, Capitalised(item.label));
    config["state_topic"] = topics_.device + "/values";
    const std::string reading = "value_json['summary']['" + item.label + "']";
    if (item.states.empty()) {
      config["value_template"] = "{{ " + reading + "['value'] }}";
      // An item without states must name a field the profile has, since the unit is read straight
      // from the result.
      Measurement(config, profile_.Field(item.field)->unit);
    } else {
      config["value_template"] = "{{ " + reading + "['state'] }}";
      // Home Assistant refuses an enum sensor that has a unit or a state class, so this branch
      // stays clear of Measurement.
      config["device_class"] = "enum";
      for (const std::string& name : profile::StateNames(item)) {
        config["options"].append(name);
      }
    }
    return Config("sensor", id, config);
  }

  Message AnyAlarm() const {
    const std::string id = "any_alarm";
    Json::Value config = Common(id, "Any alarm");
    config["state_topic"] = topics_.device + "/values";
    // The alarm count becomes the words OnWhileRaised sets as payloads: 0 gives 'cleared', 2 gives
    // 'raised'.
    config["value_template"] = "{{ 'raised' if value_json.alarms > 0 else 'cleared' }}";
    OnWhileRaised(config, false);
    return Config("binary_sensor", id, config);
  }

  // The status points and the common alarms are shown, the rest kept as
  // diagnostics that a user turns on.
  Message BinarySensor(const std::string& id, const std::string& label) const {
    const bool status = profile_.status_points.count(id) > 0;
    Json::Value config = Common(id, label);
    config["state_topic"] = topics_.device + "/points/" + id;
    config["value_template"] = "{{ value_json.state }}";
    OnWhileRaised(config, status);
    // A status point is shown without a class, a common alarm is shown as a problem, and any other
    // point is a problem that starts disabled.
    if (!status && profile_.common_alarms.count(id) == 0) {
      config["entity_category"] = "diagnostic";
      config["enabled_by_default"] = false;
    }
    return Config("binary_sensor", id, config);
  }

 private:
  // Home Assistant compares these payloads with what the value template yields, so the templates
  // of both kinds of binary sensor must end in the same two words.
  static void OnWhileRaised(Json::Value& config, bool status) {
    config["payload_on"] = "raised";
    config["payload_off"] = "cleared";
    if (!status) {
      config["device_class"] = "problem";
    }
  }

  Json::Value Common(const std::string& name, const std::string& label) const {
    Json::Value config;
    config["name"] = label.empty() ? name : label;
    // Home Assistant recognises an entity by this id across restarts; building it differently
    // would leave users with new entities beside the old. Prefix "site/a", device 1 and name
    // "oil.temp" give "site_a_1_oil_temp".
    config["unique_id"] = node_ + "_" + device_ + "_" + IdText(name);
    config["device"] = identity_;
    config["availability"] = availability_;
    // Both topics must say "online"; by default the latest message on either would decide alone.
    config["availability_mode"] = "all";
    return config;
  }

  // For the same example a sensor's topic is "homeassistant/sensor/site_a/1_oil_temp/config".
  Message Config(const std::string& component, const std::string& name,
                 const Json::Value& config) const {
    return {
        "homeassistant/" + component + "/" + node_ + "/" + device_ + "_" + IdText(name) + "/config",
        Compact(config), 1, true};
  }

  const DiscoveryTopics& topics_;
  const profile::DeviceProfile& profile_;
  std::string node_;
  std::string device_;
  Json::Value identity_;
  Json::Value availability_{Json::arrayValue};
};

}  // namespace

std::size_t HomeAssistantConfigCount(const profile::DeviceProfile& profile) {
  return profile.values.size() + profile.summary.size() + 1 + profile.point_labels.size();
}

Message HomeAssistantConfig(const DiscoveryTopics& topics, unsigned device, const std::string& name,
                            const profile::DeviceProfile& profile, std::size_t index) {
  const DeviceConfigs configs(topics, device, name, profile);
  if (index < profile.values.size()) {
    return configs.Sensor(profile.values[index]);
  }
  index -= profile.values.size();
  if (index < profile.summary.size()) {
    return configs.SummarySensor(profile.summary[index]);
  }
  index -= profile.summary.size();
  if (index == 0) {
    return configs.AnyAlarm();
  }
  // The index must be below HomeAssistantConfigCount, as nothing stops the step past the last
  // point. With 3 values, 2 summary items and 4 points the count is 10: index 5 is the combined
  // alarm, and index 9 is reduced to 4 and reaches the fourth point.
  const auto point =
      std::next(profile.point_labels.begin(), static_cast<std::ptrdiff_t>(index - 1));
  return configs.BinarySensor(point->first, point->second);
}

}  // namespace mqtt
