#include "discovery.h"

#include <json/value.h>
#include <json/writer.h>

#include <cctype>
#include <iterator>

namespace mqtt {
namespace {

// Home Assistant takes letters, digits, '_' and '-' in a node or object id.
std::string IdText(const std::string& text) {
  std::string id;
  for (const char c : text) {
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
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

class DeviceConfigs {
 public:
  DeviceConfigs(const DiscoveryTopics& topics, unsigned device, const std::string& name,
                const profile::DeviceProfile& profile)
      : topics_(topics), node_(NodeId(topics.prefix)), device_(std::to_string(device)) {
    identity_["identifiers"].append(node_ + "_" + device_);
    identity_["name"] = name.empty() ? profile.device_type + " " + device_ : name;
    identity_["model"] = profile.device_type;
    Json::Value host;
    host["topic"] = topics.status;
    Json::Value current;
    current["topic"] = topics.device + "/state";
    current["value_template"] = "{{ 'online' if value_json.state == 'current' else 'offline' }}";
    availability_.append(host);
    availability_.append(current);
  }

  Message Sensor(const profile::ValueInfo& value) const {
    Json::Value config = Common(value.name, value.label);
    config["state_topic"] = topics_.device + "/values";
    config["value_template"] = "{{ value_json['values']['" + value.name + "']['value'] }}";
    if (!value.unit.empty()) {
      config["unit_of_measurement"] = value.unit;
    }
    return Config("sensor", value.name, config);
  }

  Message BinarySensor(const std::string& id, const std::string& label, bool status) const {
    Json::Value config = Common(id, label);
    config["state_topic"] = topics_.device + "/points/" + id;
    config["value_template"] = "{{ value_json.state }}";
    config["payload_on"] = "raised";
    config["payload_off"] = "cleared";
    if (!status) {
      config["device_class"] = "problem";
    }
    return Config("binary_sensor", id, config);
  }

 private:
  Json::Value Common(const std::string& name, const std::string& label) const {
    Json::Value config;
    config["name"] = label.empty() ? name : label;
    config["unique_id"] = node_ + "_" + device_ + "_" + IdText(name);
    config["device"] = identity_;
    config["availability"] = availability_;
    config["availability_mode"] = "all";
    return config;
  }

  Message Config(const std::string& component, const std::string& name,
                 const Json::Value& config) const {
    return {
        "homeassistant/" + component + "/" + node_ + "/" + device_ + "_" + IdText(name) + "/config",
        Compact(config), 1, true};
  }

  const DiscoveryTopics& topics_;
  std::string node_;
  std::string device_;
  Json::Value identity_;
  Json::Value availability_{Json::arrayValue};
};

}  // namespace

std::size_t HomeAssistantConfigCount(const profile::DeviceProfile& profile) {
  return profile.values.size() + profile.point_labels.size();
}

Message HomeAssistantConfig(const DiscoveryTopics& topics, unsigned device, const std::string& name,
                            const profile::DeviceProfile& profile, std::size_t index) {
  const DeviceConfigs configs(topics, device, name, profile);
  if (index < profile.values.size()) {
    return configs.Sensor(profile.values[index]);
  }
  const auto point = std::next(profile.point_labels.begin(),
                               static_cast<std::ptrdiff_t>(index - profile.values.size()));
  return configs.BinarySensor(point->first, point->second,
                              profile.status_points.count(point->first) > 0);
}

}  // namespace mqtt
