/*
 * Works out what a reload has to change by comparing the running devices with the newly wanted
 * ones, without touching any of them. Lines are compared first, by port, because a line that is
 * made again also restarts the devices on it whose own entries are the same. Each wanted device
 * then counts as added, kept or restarted, and running ones nobody wants any more are removed. The
 * mqtt and http options are compared apart from this, as differences there only get reported.
 */
#include "reload_plan.h"

#include <json/writer.h>

#include <functional>
#include <tuple>

namespace runner {
namespace {

// Settings are compared by fingerprint, as the running side's config.settings was emptied when its
// device started. Both sides need their baud filled in before this.
bool SameDevice(const ConfiguredDevice& a, const ConfiguredDevice& b) {
  const DeviceConfig& x = a.config;
  const DeviceConfig& y = b.config;
  return a.settings == b.settings && x.port == y.port && x.slave == y.slave &&
         x.device_id == y.device_id && x.limits == y.limits &&
         x.interval_seconds == y.interval_seconds && SameLine(x, y);
}

// The brokers as given, in the order tried.
std::vector<std::string> BrokerUrls(const MqttOptions& options) {
  std::vector<std::string> urls;
  for (const mqtt::Broker& broker : options.brokers) {
    urls.push_back(broker.url);
  }
  return urls;
}

// Compares the password itself and not password_file: new contents in the same file count as a
// change, the same password in another file does not.
bool SameMqtt(const MqttOptions& a, const MqttOptions& b) {
  return BrokerUrls(a) == BrokerUrls(b) &&
         std::tie(a.ca_file, a.user, a.password, a.prefix, a.records, a.discovery, a.states_qos,
                  a.values_qos, a.max_packet) == std::tie(b.ca_file, b.user, b.password, b.prefix,
                                                          b.records, b.discovery, b.states_qos,
                                                          b.values_qos, b.max_packet);
}

bool SameHttp(const RunnerOptions& a, const RunnerOptions& b) {
  const web::HttpOptions& x = a.http;
  const web::HttpOptions& y = b.http;
  return std::tie(x.address, x.port, x.password, x.cert_file, x.key_file) ==
         std::tie(y.address, y.port, y.password, y.cert_file, y.key_file);
}

}  // namespace

// Without indentation the text is compact, and jsoncpp keeps an object's members sorted by name,
// so neither spacing nor the order of keys in the config file changes the print.
std::size_t SettingsPrint(const Json::Value& settings) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return std::hash<std::string>()(Json::writeString(writer, settings));
}

// Running 1, 2, 3 and wanted 2 (changed), 3, 4 on lines that stay the same gives removed {1},
// restarted {2}, start {2, 4}, added 1 and kept 1.
ReloadPlan PlanReload(const std::map<unsigned, ConfiguredDevice>& running,
                      const std::vector<ConfiguredDevice>& wanted) {
  ReloadPlan plan;
  // A line is made again when its settings change; it goes when no device is left on it.
  std::map<std::string, const DeviceConfig*> running_lines;
  for (const auto& [id, device] : running) {
    // emplace keeps the first entry of a port, so one device's config stands for the whole line.
    running_lines.emplace(device.config.port, &device.config);
  }
  std::map<std::string, const DeviceConfig*> wanted_lines;
  for (const ConfiguredDevice& device : wanted) {
    wanted_lines.emplace(device.config.port, &device.config);
  }
  for (const auto& [port, config] : running_lines) {
    const auto still = wanted_lines.find(port);
    if (still == wanted_lines.end() || !SameLine(*config, *still->second)) {
      plan.close.insert(port);
    }
  }
  std::set<unsigned> wanted_ids;
  for (const ConfiguredDevice& device : wanted) {
    const unsigned id = device.config.device_id;
    wanted_ids.insert(id);
    const auto now = running.find(id);
    if (now == running.end()) {
      // An equal device has the same port on both sides, so looking up the wanted port also tells
      // whether its running line goes.
      ++plan.added;
    } else if (SameDevice(now->second, device) && plan.close.count(device.config.port) == 0) {
      ++plan.kept;
      continue;
    } else {
      plan.restarted.push_back(id);
    }
    plan.start.push_back(device.config);
  }
  for (const auto& [id, device] : running) {
    if (wanted_ids.count(id) == 0) {
      plan.removed.push_back(id);
    }
  }
  return plan;
}

std::vector<std::string> KeysNeedingRestart(const RunnerOptions& running,
                                            const RunnerOptions& wanted) {
  std::vector<std::string> keys;
  if (!SameMqtt(running.mqtt, wanted.mqtt)) {
    keys.emplace_back("mqtt");
  }
  if (!SameHttp(running, wanted)) {
    keys.emplace_back("http");
  }
  return keys;
}

}  // namespace runner
