#pragma once

#include <json/value.h>

#include <cstddef>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosting/device_config.h"
#include "mqtt/broker_address.h"
#include "web/http_options.h"

namespace runner {

// A command line or configuration the runner refuses; main prints it and exits 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The MQTT brokers the host publishes to, one at a time.
struct MqttOptions {
  std::vector<mqtt::Broker> brokers;  // in the order tried; empty: no publishing
  std::string ca_file;                // mqtts: the CA to trust; empty: the system's
  std::string user;                   // empty: no login
  std::string password;               // read from password_file
  std::string password_file;
  std::string prefix;          // of every topic; default "igntc/<host name>"
  bool records = false;        // publish each round's raw record too
  bool discovery = false;      // Home Assistant's discovery configuration
  int states_qos = 1;          // device and point states
  int values_qos = 0;          // values and records
  std::size_t max_packet = 0;  // the broker's largest packet; 0: MQTT's
};

using hosting::DeviceConfig;

struct RunnerOptions {
  std::string plugin;  // empty: the plug-in built beside the runner
  std::vector<DeviceConfig> devices;
  std::optional<unsigned long> rounds;  // stop once every device completed this many
  std::string events;                   // JSON lines file, "-" for standard output
  std::set<std::string> event_kinds;    // the kinds written; empty: all
  std::string history;                  // SQLite file
  std::string view;                     // "screen", "log"; empty: screen on a terminal
  std::string plugin_log;               // the plug-in's own lines; empty: by the view
  std::vector<std::string> inputs;      // the files read: --config, --settings, the password
  MqttOptions mqtt;
  web::HttpOptions http;              // address empty: no status server
  std::string http_password_file;     // the status server's login
  bool simulate = false;              // start the simulator on a pseudo-terminal
  std::vector<std::string> sim_args;  // further flags for the simulator
  bool help = false;
  bool version = false;
};

// Parses the command line; throws UsageError with a one-line message.
RunnerOptions ParseOptions(const std::vector<std::string>& args);

// The text of --help.
std::string UsageText();

}  // namespace runner
