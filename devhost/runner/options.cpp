#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "events.h"
#include "json_file.h"

namespace {

unsigned long ParseUnsigned(const std::string& flag, const std::string& text, unsigned long low,
                            unsigned long high) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || text[0] == '-' || text[0] == '+' || *end != '\0' || errno == ERANGE ||
      value < low || value > high) {
    throw UsageError("--" + flag + " wants a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'");
  }
  return static_cast<unsigned long>(value);
}

double ParseSeconds(const std::string& flag, const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0 || value > 86400) {
    throw UsageError("--" + flag + " wants seconds from 0 to 86400, not '" + text + "'");
  }
  return value;
}

Parity ParseParity(const std::string& text) {
  if (text == "none") return Parity::kNone;
  if (text == "even") return Parity::kEven;
  if (text == "odd") return Parity::kOdd;
  throw UsageError("--parity wants none, even or odd, not '" + text + "'");
}

unsigned ParseBaud(const std::string& text) {
  const auto baud = static_cast<unsigned>(ParseUnsigned("baud", text, 1, 4000000));
  if (!IsSupportedBaud(baud)) {
    throw UsageError("--baud wants 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200, not '" +
                     text + "'");
  }
  return baud;
}

// Sets one per-device key from its text form.
using DeviceSetter = std::function<void(DeviceConfig&, const std::string&)>;

struct DeviceKey {
  const char* name;
  DeviceSetter set;
};

const std::vector<DeviceKey>& DeviceKeys() {
  static const std::vector<DeviceKey> keys = {
      {"port", [](DeviceConfig& d, const std::string& v) { d.port.path = v; }},
      {"baud", [](DeviceConfig& d, const std::string& v) { d.port.baud = ParseBaud(v); }},
      {"parity", [](DeviceConfig& d, const std::string& v) { d.port.parity = ParseParity(v); }},
      {"stop-bits",
       [](DeviceConfig& d, const std::string& v) {
         d.port.stop_bits = static_cast<unsigned>(ParseUnsigned("stop-bits", v, 1, 2));
       }},
      {"slave",
       [](DeviceConfig& d, const std::string& v) {
         d.slave = static_cast<unsigned>(ParseUnsigned("slave", v, 1, 247));
       }},
      {"device-id",
       [](DeviceConfig& d, const std::string& v) {
         d.device_id = static_cast<unsigned>(
             ParseUnsigned("device-id", v, 0, std::numeric_limits<std::uint32_t>::max()));
       }},
      {"settings", [](DeviceConfig& d,
                      const std::string& v) { d.settings = ReadJsonFile(v, "settings file"); }},
      {"interval", [](DeviceConfig& d,
                      const std::string& v) { d.interval_seconds = ParseSeconds("interval", v); }},
      {"timeout",
       [](DeviceConfig& d, const std::string& v) {
         d.timeout_ms = static_cast<unsigned>(ParseUnsigned("timeout", v, 1, 60000));
       }},
      {"retries",
       [](DeviceConfig& d, const std::string& v) {
         d.retries = static_cast<unsigned>(ParseUnsigned("retries", v, 0, 10));
       }},
  };
  return keys;
}

const DeviceKey* FindDeviceKey(const std::string& name) {
  for (const DeviceKey& key : DeviceKeys()) {
    if (name == key.name) {
      return &key;
    }
  }
  return nullptr;
}

// A config value as the text its flag would take.
std::string ConfigText(const std::string& key, const Json::Value& value) {
  if (value.isString()) {
    return value.asString();
  }
  if (value.isUInt64() || (value.isDouble() && key == "interval")) {
    return value.isUInt64() ? std::to_string(value.asUInt64()) : std::to_string(value.asDouble());
  }
  throw UsageError("config key \"" + key + "\" has a value of the wrong type");
}

DeviceConfig ConfigDevice(const Json::Value& entry, const DeviceConfig& defaults) {
  if (!entry.isObject()) {
    throw UsageError("config \"devices\" entries must be objects");
  }
  DeviceConfig device = defaults;
  for (const std::string& key : entry.getMemberNames()) {
    const Json::Value& value = entry[key];
    if (key == "settings" || key == "limits") {
      if (!value.isObject()) {
        throw UsageError("config key \"" + key + "\" must be an object");
      }
      (key == "settings" ? device.settings : device.limits) = value;
    } else if (key == "echo") {
      if (!value.isBool()) {
        throw UsageError("config key \"echo\" must be true or false");
      }
      device.echo = value.asBool();
    } else if (const DeviceKey* known = FindDeviceKey(key)) {
      known->set(device, ConfigText(key, value));
    } else {
      throw UsageError("unknown config key \"" + key + "\"");
    }
  }
  return device;
}

std::vector<DeviceConfig> ConfigDevices(const std::string& path, const DeviceConfig& defaults) {
  const Json::Value config = ReadJsonFile(path, "config file");
  const Json::Value& devices = config.isObject() ? config["devices"] : Json::Value();
  if (!devices.isArray() || devices.empty()) {
    throw UsageError("config file " + path + " must hold a non-empty \"devices\" array");
  }
  std::vector<DeviceConfig> result;
  for (const Json::Value& entry : devices) {
    result.push_back(ConfigDevice(entry, defaults));
  }
  return result;
}

// Devices on one port share its line, so they must agree on how it runs.
bool SameLine(const DeviceConfig& a, const DeviceConfig& b) {
  return a.port.baud == b.port.baud && a.port.parity == b.port.parity &&
         a.port.stop_bits == b.port.stop_bits && a.timeout_ms == b.timeout_ms &&
         a.retries == b.retries && a.echo == b.echo;
}

void CheckDevicesFit(const std::vector<DeviceConfig>& devices) {
  for (std::size_t i = 0; i < devices.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const DeviceConfig& a = devices[j];
      const DeviceConfig& b = devices[i];
      if (a.device_id == b.device_id) {
        throw UsageError("device id " + std::to_string(a.device_id) + " is given twice");
      }
      if (a.port.path == b.port.path && a.slave == b.slave) {
        throw UsageError("slave " + std::to_string(a.slave) + " on " + a.port.path +
                         " is given twice");
      }
      if (a.port.path == b.port.path && !SameLine(a, b)) {
        throw UsageError("devices on " + a.port.path + " disagree on the line settings");
      }
    }
  }
}

std::set<std::string> ParseEventKinds(const std::string& text) {
  static const std::set<std::string> known = services::EventKindNames();
  std::set<std::string> kinds;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    const std::string kind = text.substr(from, comma - from);
    if (known.count(kind) == 0) {
      throw UsageError(
          "--event-kinds wants a comma list of publish, check, values, alarm, "
          "history and error, not '" +
          kind + "'");
    }
    kinds.insert(kind);
    if (comma == std::string::npos) {
      return kinds;
    }
    from = comma + 1;
  }
}

}  // namespace

RunnerOptions ParseOptions(const std::vector<std::string>& args) {
  RunnerOptions options;
  DeviceConfig defaults;
  defaults.port.baud = 0;
  std::string config;

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::string value;
    bool has_value = false;
    if (flag.rfind("--", 0) != 0) {
      throw UsageError("unexpected argument '" + flag + "'");
    }
    flag.erase(0, 2);
    if (const std::size_t equals = flag.find('='); equals != std::string::npos) {
      value = flag.substr(equals + 1);
      flag.erase(equals);
      has_value = true;
    }
    const auto take_value = [&]() {
      if (!has_value) {
        if (i + 1 >= args.size()) {
          throw UsageError("--" + flag + " needs a value");
        }
        value = args[++i];
      }
      return value;
    };
    const auto no_value = [&]() {
      if (has_value) {
        throw UsageError("--" + flag + " takes no value");
      }
    };

    if (flag == "help") {
      no_value();
      options.help = true;
    } else if (flag == "echo") {
      no_value();
      defaults.echo = true;
    } else if (flag == "simulate") {
      no_value();
      options.simulate = true;
    } else if (flag == "plugin") {
      options.plugin = take_value();
    } else if (flag == "rounds") {
      options.rounds = ParseUnsigned("rounds", take_value(), 1, 1000000000);
    } else if (flag == "events") {
      options.events = take_value();
    } else if (flag == "event-kinds") {
      options.event_kinds = ParseEventKinds(take_value());
    } else if (flag == "history") {
      options.history = take_value();
    } else if (flag == "config") {
      config = take_value();
    } else if (const DeviceKey* key = FindDeviceKey(flag)) {
      key->set(defaults, take_value());
    } else {
      throw UsageError("unknown option --" + flag);
    }
  }
  if (options.help) {
    return options;
  }

  options.devices =
      config.empty() ? std::vector<DeviceConfig>{defaults} : ConfigDevices(config, defaults);
  for (const DeviceConfig& device : options.devices) {
    if (device.port.path.empty() && !options.simulate) {
      throw UsageError("no port: give --port PATH, a config file with ports, or --simulate");
    }
  }
  CheckDevicesFit(options.devices);
  if (options.simulate && (options.devices.size() != 1 || !options.devices[0].port.path.empty())) {
    throw UsageError(
        "--simulate runs one device on its own pseudo-terminal; drop --port and --config");
  }
  return options;
}

std::string UsageText() {
  return R"(Usage: devhost [OPTIONS]
Loads the IGNTC plug-in as a host would and polls controllers over Modbus RTU.

Line and device:
  --port PATH          serial port of the controller (a pseudo-terminal works too)
  --baud N             1200 to 115200 (default: the device's own, 9600)
  --parity P           none, even or odd (default none)
  --stop-bits N        1 or 2 (default 1)
  --slave N            Modbus slave address, 1 to 247 (default 1)
  --device-id N        the device's data id (default 1)
  --settings FILE      JSON settings handed to the device's InitSetting
  --interval SECONDS   from the start of one cycle to the next (default 1; 0 polls
                       back to back; a cycle that outlasts it delays the next)
  --timeout MS         response timeout (default 1000)
  --retries N          retries of a failed request, 0 to 10 (default 2)
  --echo               discard the echo of two-wire RS-485 adapters
  --config FILE        JSON {"devices": [{...}, ...]}: one object per device with
                       the keys above (without the dashes), a "settings" object and
                       optional analog "limits" {"point": {"low": L, "high": H}};
                       flags given on the command line are the defaults

Run:
  --plugin PATH        the plug-in to load (default: lib/libigntc.so beside bin/)
  --rounds N           stop once every device completed N rounds (default: run
                       until SIGINT or SIGTERM)
  --events FILE        write events as JSON lines ("-": standard output) instead
                       of the readable round view
  --event-kinds LIST   write only these kinds of events: a comma list of publish,
                       check, values, alarm, history, error (default all)
  --history FILE       store every record in this SQLite database
  --simulate           start igntc-sim on a pseudo-terminal and poll it
  --help               show this text

The plug-in's own diagnostic lines go to standard error.
Exit status: 0 after a clean stop, 2 for bad input (options, files, plug-in, port).
)";
}
