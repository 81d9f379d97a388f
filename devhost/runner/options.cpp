/*
 * Turns the command line, and the config file it may name, into one checked RunnerOptions. A
 * single option table drives everything: cli::ParseArguments runs its setters over a CommandLine,
 * a config key is turned into the text its flag would take and goes through the same setter, and
 * the help text is printed from the same table. ParseOptions sets the order: flags first, then the
 * config file, where device flags serve as defaults and upstream or HTTP flags win, then the
 * checks that need the finished whole. Setters refuse a single value with cli::BadValue; what is
 * wrong with a file or a combination is thrown as UsageError. Paths of the files named or read on
 * the way are gathered in RunnerOptions::inputs.
 */
#include "options.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <sstream>

#include "cli/json_reader.h"
#include "cli/line_settings.h"
#include "cli/numbers.h"
#include "cli/option_table.h"
#include "mqtt/broker_address.h"
#include "mqtt/mqtt_text.h"
#include "mqtt/tls_check.h"
#include "net/link_url.h"
#include "profile/installed_paths.h"
#include "services/events.h"
#include "web/tls_files.h"

namespace runner {

namespace {

// What the command line fills in. The options of the device group set the
// defaults of every device; a config entry's keys are the same options.
struct CommandLine {
  // With a config file this is only the starting point copied for each entry; without one it is
  // the single device that runs.
  DeviceConfig device;
  RunnerOptions run;
  // Only the path is kept while flags are parsed; ParseOptions opens the file afterwards.
  std::string config;
};

// Parses a whole number with both bounds included. The bounds pass through long long, so high must
// fit in one; the callers here go no higher than the 32-bit maximum. Text outside the range and
// text that is no number get the same message, which quotes it.
unsigned long ParseUnsigned(const std::string& text, unsigned long low, unsigned long high) {
  const std::optional<long long> value =
      cli::WholeNumber(text, static_cast<long long>(low), static_cast<long long>(high));
  if (!value) {
    throw cli::BadValue("a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ", not '" + text + "'");
  }
  return static_cast<unsigned long>(*value);
}

// Fractions are accepted, so "0.5" is half a second, and 0 is valid: the interval uses it for
// polling back to back.
double ParseSeconds(const std::string& text) {
  const std::optional<double> value = cli::Number(text, 0, 86400);
  if (!value) {
    throw cli::BadValue("seconds from 0 to 86400, not '" + text + "'");
  }
  return *value;
}

// Cuts the text at each comma and looks every piece up among the known kinds. The set makes a
// repeated kind harmless. A trailing or doubled comma yields an empty piece, which is looked up
// like the others rather than skipped.
std::set<std::string> ParseEventKinds(const std::string& text) {
  static const std::set<std::string> known = services::EventKindNames();
  std::set<std::string> kinds;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    // For the last piece comma is npos, and npos - from is still at least the length left, so
    // substr stops at the end of the text.
    const std::string kind = text.substr(from, comma - from);
    if (known.count(kind) == 0) {
      throw cli::BadValue("a comma list of " + services::EventKindList() + ", not '" + kind + "'");
    }
    kinds.insert(kind);
    if (comma == std::string::npos) {
      return kinds;
    }
    from = comma + 1;
  }
}

int ParseQos(const std::string& text) { return static_cast<int>(ParseUnsigned(text, 0, 2)); }

// A topic prefix: levels of text as MQTT takes them, without wildcards.
std::string ParsePrefix(const std::string& text) {
  if (const std::optional<std::string> problem = mqtt::TopicPrefixProblem(text)) {
    throw cli::BadValue(
        "topic levels in UTF-8 without '+', '#', empty levels or a leading '$', not one " +
        *problem);
  }
  return text;
}

std::string ParseUser(const std::string& text) {
  if (const std::optional<std::string> problem = mqtt::TextProblem(text)) {
    throw cli::BadValue("a name in UTF-8 without control characters, not one " + *problem);
  }
  return text;
}

// A device's name: UTF-8 without control characters, 1 to kNameCharacters characters.
constexpr std::size_t kNameCharacters = 64;

// The length is counted in characters, not bytes, so a name of 64 accented letters fits although
// it takes 128 bytes. The UTF-8 check has to come first, because the count below is only right for
// well-formed text.
std::string ParseName(const std::string& text) {
  if (mqtt::TextProblem(text)) {
    throw cli::BadValue("a name in UTF-8 without control characters");
  }
  const auto characters =
      static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // UTF-8 continuation bytes have the form 10xxxxxx, and every other byte starts a
        // character. "é" is C3 A9: C3 & C0 is C0 and counts, A9 & C0 is 80 and does not, which
        // makes one character.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      }));
  if (characters == 0 || characters > kNameCharacters) {
    throw cli::BadValue("a name of 1 to " + std::to_string(kNameCharacters) + " characters, not " +
                        std::to_string(characters));
  }
  return text;
}

// Gives the machine's name for the default topic prefix, or "devhost" when the system reports an
// error or an empty name.
std::string HostName() {
  char name[256] = {};
  // The zeroed buffer's last byte is kept out of the call, because POSIX leaves open whether a
  // truncated name is terminated.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
    return "devhost";
  }
  return name;
}

// Splits at runs of white space, so leading, trailing and doubled blanks give no empty words.
// Quotes have no meaning here: an argument that itself contains a blank cannot be expressed.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

// A JSON input file; a file that cannot be read or parsed is bad input.
Json::Value ReadInput(const std::string& path, const std::string& what) {
  try {
    return cli::ReadJsonFile(path);
  } catch (const cli::JsonError& error) {
    // The kind separates a file that could not be read from one that was read but does not parse,
    // so that the user knows whether to look at the path or at the contents.
    if (error.kind() == cli::JsonError::Kind::kUnreadable) {
      throw UsageError("cannot read " + what + " " + path + ": " + error.detail());
    }
    throw UsageError(what + " " + path + " is not valid JSON: " + error.detail());
  }
}

// The root must be an object, the same rule ConfigDevice applies to a "settings" key inside a
// config entry.
Json::Value ReadSettings(const std::string& path) {
  Json::Value settings = ReadInput(path, "settings file");
  if (!settings.isObject()) {
    throw UsageError("settings file " + path + " must hold a JSON object");
  }
  return settings;
}

// Builds the table on the first call and hands out the same one afterwards, so pointers to its
// options stay valid. Each option has a name, a placeholder for its value (null for a plain
// switch), help text and a setter. Config handling depends on more than the names: the order of
// the groups is used through the k...Group indices, and TakesNumber reads the placeholder to
// decide which JSON type a key must have.
const cli::OptionTable<CommandLine>& Options() {
  using Value = const std::string&;
  // Static and declared before the table, because the table is given c_str() and the characters
  // must live as long as it does.
  static const std::string kinds_help =
      "write only these kinds of events (default all):\n" + services::EventKindList();
  static const cli::OptionTable<CommandLine> table = {
      {"Line and device:",
       {
           {"name", "TEXT",
            "what the console, the events and MQTT call the device\n"
            "(default \"device N\", N its id); UTF-8 without control\n"
            "characters, at most 64 characters; no two devices alike",
            [](CommandLine& c, Value v) { c.device.name = ParseName(v); }},
           {"port", "PATH",
            "serial port of the controller (a pseudo-terminal works too),\n"
            "tcp://HOST[:PORT] for a Modbus TCP gateway (default port 502)\n"
            "or rtu+tcp://HOST:PORT for a serial device server",
            [](CommandLine& c, Value v) {
              // The parsed URL is thrown away; parsing only serves to refuse a bad one now. The
              // port keeps the text as given, and text that is not a link URL is taken as a path
              // without a look at the file system.
              if (net::IsLinkUrl(v)) {
                try {
                  net::ParseLinkUrl(v);
                } catch (const std::invalid_argument& error) {
                  throw cli::BadValue(error.what());
                }
              }
              c.device.port = v;
            }},
           {"baud", "N", "a standard rate, 1200 to 921600 (default: the device's own, 9600)",
            [](CommandLine& c, Value v) { c.device.format.baud = cli::BaudValue(v); }},
           {"parity", "P", "none, even or odd (default none)",
            [](CommandLine& c, Value v) { c.device.format.parity = cli::ParityValue(v); }},
           {"stop-bits", "N", "1 or 2 (default 1)",
            [](CommandLine& c, Value v) { c.device.format.stop_bits = cli::StopBitsValue(v); }},
           {"slave", "N", "Modbus slave address, 1 to 247 (default 1)",
            [](CommandLine& c, Value v) {
              c.device.slave = static_cast<unsigned>(ParseUnsigned(v, 1, 247));
            }},
           {"device-id", "N",
            "the device's id, stamped into each of its records (default 1);\nnot the record's data "
            "id",
            [](CommandLine& c, Value v) {
              c.device.device_id = static_cast<unsigned>(
                  ParseUnsigned(v, 0, std::numeric_limits<std::uint32_t>::max()));
            }},
           {"settings", "FILE", "JSON settings handed to the device's InitSetting",
            [](CommandLine& c, Value v) {
              // The file is read while the flags are parsed, and its path joins inputs only after
              // that has succeeded. In a config entry the key "settings" holds the object itself,
              // so ConfigDevice does not come through this setter.
              c.device.settings = ReadSettings(v);
              c.run.inputs.push_back(v);
            }},
           {"interval", "SECONDS",
            "from the start of one cycle to the next (default 1; 0 polls\n"
            "back to back; a cycle that outlasts it delays the next)",
            [](CommandLine& c, Value v) { c.device.interval_seconds = ParseSeconds(v); }},
           {"timeout", "MS", "response timeout (default 1000)",
            [](CommandLine& c, Value v) {
              // Starts at 1, so a timeout of 0 is refused.
              c.device.timeout_ms = static_cast<unsigned>(ParseUnsigned(v, 1, 60000));
            }},
           {"retries", "N", "retries of a failed request, 0 to 10 (default 2)",
            [](CommandLine& c, Value v) {
              c.device.retries = static_cast<unsigned>(ParseUnsigned(v, 0, 10));
            }},
           {"echo", nullptr, "discard the echo of two-wire RS-485 adapters",
            [](CommandLine& c, Value) { c.device.echo = true; }},
       }},
      {"Run:",
       {
           {"config", "FILE",
            "JSON {\"devices\": [{...}, ...]}: one object per device with\n"
            "the keys above (without the dashes), a \"settings\" object and\n"
            "optional analog \"limits\" {\"point\": {\"low\": L, \"high\": H}};\n"
            "flags given on the command line are the defaults; the\n"
            "upstream and HTTP keys (\"mqtt\", \"http\", ...) may stand\n"
            "beside \"devices\", and their flags win; a key starting with\n"
            "\"//\" is a comment",
            [](CommandLine& c, Value v) {
              // Opening the file is left to ParseOptions, so that flags standing after --config
              // count as defaults just like those before it.
              c.config = v;
              c.run.inputs.push_back(v);
            }},
           {"plugin", "PATH",
            "the plug-in to load (default: the one installed with\n"
            "devhost, named below)",
            [](CommandLine& c, Value v) { c.run.plugin = v; }},
           {"rounds", "N",
            "stop once every device completed N rounds (default: run\n"
            "until SIGINT, SIGTERM or SIGQUIT; SIGHUP reads the config\n"
            "again)",
            [](CommandLine& c, Value v) { c.run.rounds = ParseUnsigned(v, 1, 1000000000); }},
           {"events", "FILE",
            "append events as JSON lines to FILE (\"-\": standard output)\n"
            "instead of showing the console",
            [](CommandLine& c, Value v) { c.run.events = v; }},
           {"event-kinds", "LIST", kinds_help.c_str(),
            [](CommandLine& c, Value v) { c.run.event_kinds = ParseEventKinds(v); }},
           {"history", "FILE", "store every record in this SQLite database",
            [](CommandLine& c, Value v) { c.run.history = v; }},
           {"view", "MODE",
            "screen (a status screen redrawn in place) or log (lines\n"
            "with their time); default: screen on a terminal, else log",
            [](CommandLine& c, Value v) {
              if (v != "screen" && v != "log") {
                throw cli::BadValue("screen or log, not '" + v + "'");
              }
              c.run.view = v;
            }},
           {"plugin-log", "FILE",
            "append the plug-in's own diagnostic lines to FILE (default:\n"
            "standard error in the log view and with --events; discarded\n"
            "in the screen view)",
            [](CommandLine& c, Value v) { c.run.plugin_log = v; }},
           {"simulate", nullptr,
            "start igntc-sim on a pseudo-terminal and poll it, with the\n"
            "line flags and --slave given here",
            [](CommandLine& c, Value) { c.run.simulate = true; }},
           {"sim-args", "\"FLAGS\"",
            "further flags for the simulator, separated by blanks\n"
            "(e.g. \"--time-scale 60 --drop-rate 0.1\"; see igntc-sim --help)",
            [](CommandLine& c, Value v) { c.run.sim_args = Words(v); }},
       }},
      {"Upstream (MQTT):",
       {
           {"mqtt", "URL[,URL...]",
            "publish states, values and alarms to the broker at\n"
            "mqtt://HOST[:PORT] (default port 1883) or mqtts://HOST[:PORT]\n"
            "(TLS, default port 8883); of a comma list, to the first that\n"
            "answers, moving to the next when its connection is lost",
            [](CommandLine& c, Value v) {
              try {
                // The broker list's own exception becomes BadValue, the type that both the flag
                // parser's callers and ApplyUpstreamKeys report as a refused option value.
                c.run.mqtt.brokers = mqtt::ParseBrokerUrls(v);
              } catch (const std::invalid_argument& error) {
                throw cli::BadValue(error.what());
              }
            }},
           {"mqtt-ca", "FILE", "mqtts: the CA certificate to trust (default: the system's)",
            [](CommandLine& c, Value v) { c.run.mqtt.ca_file = v; }},
           {"mqtt-user", "NAME", "log in to the broker as NAME",
            [](CommandLine& c, Value v) { c.run.mqtt.user = ParseUser(v); }},
           {"mqtt-password-file", "FILE", "the login's password: the file's first line",
            [](CommandLine& c, Value v) { c.run.mqtt.password_file = v; }},
           {"mqtt-prefix", "TOPIC", "the topics' first levels (default igntc/<host name>)",
            [](CommandLine& c, Value v) { c.run.mqtt.prefix = ParsePrefix(v); }},
           {"mqtt-records", nullptr, "publish each round's raw record too",
            [](CommandLine& c, Value) { c.run.mqtt.records = true; }},
           {"mqtt-discovery", "KIND",
            "homeassistant: publish Home Assistant's discovery\n"
            "configuration of every value and point",
            [](CommandLine& c, Value v) {
              if (v != "homeassistant") {
                throw cli::BadValue("homeassistant, not '" + v + "'");
              }
              c.run.mqtt.discovery = true;
            }},
           {"mqtt-states-qos", "N", "QoS of states and alarms, 0 to 2 (default 1)",
            [](CommandLine& c, Value v) { c.run.mqtt.states_qos = ParseQos(v); }},
           {"mqtt-values-qos", "N", "QoS of values and records, 0 to 2 (default 0)",
            [](CommandLine& c, Value v) { c.run.mqtt.values_qos = ParseQos(v); }},
           {"mqtt-max-packet", "BYTES",
            "the largest packet the broker takes (its max_packet_size),\n"
            "128 to 268435460 (default MQTT's largest); a message over it\n"
            "is dropped with an error instead of being sent",
            [](CommandLine& c, Value v) {
              // The lower bound also keeps 0 out, which CheckUpstream relies on to read 0 as not
              // given.
              c.run.mqtt.max_packet = ParseUnsigned(v, 128, 268435460);
            }},
       }},
      {"Status page, API and metrics (HTTP):",
       {
           {"http", "[ADDR:]PORT",
            "serve the status page, /api/... and /metrics at PORT on\n"
            "127.0.0.1 only, or on the address given (0.0.0.0: every\n"
            "IPv4 address); port 0 takes a free one, shown at start",
            [](CommandLine& c, Value v) {
              try {
                web::ParseListenAddress(v, c.run.http);
              } catch (const std::invalid_argument& error) {
                throw cli::BadValue(error.what());
              }
            }},
           {"http-password-file", "FILE",
            "HTTP basic login: the password is the file's first line\n"
            "(any user name)",
            [](CommandLine& c, Value v) { c.run.http_password_file = v; }},
           {"http-cert", "FILE", "HTTPS: the server's certificate chain (PEM)",
            [](CommandLine& c, Value v) { c.run.http.cert_file = v; }},
           {"http-key", "FILE", "HTTPS: the certificate's private key (PEM)",
            [](CommandLine& c, Value v) { c.run.http.key_file = v; }},
       }},
      {nullptr,
       {
           {"version", nullptr, "show the version",
            [](CommandLine& c, Value) { c.run.version = true; }},
           {"help", nullptr, "show this text (also -h)",
            [](CommandLine& c, Value) { c.run.help = true; }},
       }},
  };
  return table;
}

// The groups of Options() whose options a config file may give.
constexpr std::size_t kDeviceGroup = 0;    // in each "devices" entry
// These indices are positions in Options(), so inserting or moving a group there means changing
// them too. Group 1, "Run:", has no index on purpose of effect: its options, such as "rounds" or
// "plugin", are unknown keys in a config file.
constexpr std::size_t kUpstreamGroup = 2;  // beside "devices"
constexpr std::size_t kHttpGroup = 3;      // beside "devices"

// The option of the group a config key names, or null.
const cli::Option<CommandLine>* ConfigOption(std::size_t group, const std::string& key) {
  // A linear search by exact name; the result points into the static table and needs no release.
  for (const cli::Option<CommandLine>& option : Options()[group].options) {
    if (key == option.name) {
      return &option;
    }
  }
  return nullptr;
}

// A key that starts with "//" is a comment, in a device entry or beside
// "devices": a site's config says what its entries are for, or keeps one
// out of use.
bool IsComment(const std::string& key) { return key.rfind("//", 0) == 0; }

// Refuses the object's keys that known does not take, naming them all.
template <typename Known>
void RefuseUnknownKeys(const Json::Value& object, Known known) {
  // Collects all offenders before throwing, so one run shows every misspelt key. The joining comma
  // then picks the plural: keys "bar" and "foo" give: unknown config keys "bar", "foo".
  std::string unknown;
  for (const std::string& key : object.getMemberNames()) {
    if (!IsComment(key) && !known(key)) {
      unknown += (unknown.empty() ? "\"" : ", \"") + key + "\"";
    }
  }
  if (!unknown.empty()) {
    throw UsageError("unknown config key" +
                     std::string(unknown.find(',') != std::string::npos ? "s " : " ") + unknown);
  }
}

// Whether the option's value is a number (its placeholder says so), which a
// config gives as a JSON number, never as a string.
bool TakesNumber(const cli::Option<CommandLine>& option) {
  // The option must take a value: building a string from the null placeholder of a switch is
  // undefined, so callers handle switches before they get here. A new numeric option that a config
  // may give needs one of these four placeholders, or its key would be expected as a string.
  const std::string value = option.value;
  return value == "N" || value == "MS" || value == "SECONDS" || value == "BYTES";
}

// A JSON number as short as it reads: 1e300 stays 1e+300, not 301 digits.
std::string NumberText(const Json::Value& value) {
  // Integers are written in full digits, which the whole-number parser of the flags expects.
  // JsonCpp also counts a real with no fraction as an integer if it fits, so 9600.0 becomes
  // "9600".
  if (value.isInt64()) {
    return std::to_string(value.asInt64());
  }
  // Reached only by values above the signed 64-bit maximum.
  if (value.isUInt64()) {
    return std::to_string(value.asUInt64());
  }
  char text[32];
  // Without a format or precision, to_chars writes the shortest text that reads back as the same
  // double, at most 24 characters, so the buffer suffices and the error code needs no test. It
  // adds no terminating zero, hence the string is built from two pointers.
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value.asDouble());
  return std::string(text, end.ptr);
}

// The config's list of broker URLs as --mqtt takes it: a comma list.
std::string BrokerList(const Json::Value& value) {
  if (value.empty()) {
    throw UsageError("config key \"mqtt\" must be a URL or a list of URLs");
  }
  std::string urls;
  for (const Json::Value& url : value) {
    // A comma inside one element would turn it into two brokers once the list is joined, so it is
    // refused here.
    if (!url.isString() || url.asString().find(',') != std::string::npos) {
      throw UsageError("config key \"mqtt\" must be a URL or a list of URLs");
    }
    urls += (urls.empty() ? "" : ",") + url.asString();
  }
  return urls;
}

// A config value as the text its flag would take; the JSON type must be the
// option's own: a number for a number, a string for anything else. "mqtt"
// may also be a list of URLs, and "http" a port alone as a number.
std::string ConfigText(const cli::Option<CommandLine>& option, const Json::Value& value) {
  // Both exceptions stand before the general type test, which would refuse them: the placeholders
  // of "mqtt" and "http" are not numeric ones, so an array or a bare 8080 would fail as not being
  // a string.
  const std::string name = option.name;
  if (name == "mqtt" && value.isArray()) {
    return BrokerList(value);
  }
  if (name == "http" && value.isNumeric()) {
    return NumberText(value);
  }
  const bool number = TakesNumber(option);
  // Thus "slave": "3" is refused although the flag's own parser would accept that text.
  if (number ? !value.isNumeric() : !value.isString()) {
    throw UsageError("config key \"" + std::string(option.name) + "\" must be " +
                     (number ? "a number" : "a string"));
  }
  return number ? NumberText(value) : value.asString();
}

// How an error names a config entry: its place in "devices" and, when it
// gives them, its port and slave.
std::string EntryName(const Json::Value& entry, Json::ArrayIndex index) {
  // The index counts from 0, while the ids that NumberByPlace hands out count from 1. The second
  // entry, with port /dev/ttyUSB0 and slave 3, reads "config device 1 (/dev/ttyUSB0 slave 3)".
  std::string name = "config device " + std::to_string(index);
  // Looking up a member is only allowed on an object or null, and this function also names entries
  // that were refused for being something else.
  if (!entry.isObject()) {
    return name;
  }
  std::string where;
  // The const lookup gives null for a missing key, and the entry may be the very one being
  // refused, so each type is tested before use.
  if (entry["port"].isString()) {
    where = entry["port"].asString();
  }
  if (entry["slave"].isUInt()) {
    where += (where.empty() ? "slave " : " slave ") + std::to_string(entry["slave"].asUInt());
  }
  return where.empty() ? name : name + " (" + where + ")";
}

// "limits" has no flag and must be named here. "settings" and "echo" are in the device group as
// well, but ConfigDevice treats them apart.
bool IsConfigKey(const std::string& key) {
  return key == "settings" || key == "limits" || key == "echo" ||
         ConfigOption(kDeviceGroup, key) != nullptr;
}

// Builds one device from the defaults and an entry's keys. The setters work on a CommandLine, so a
// scratch one is filled and only its device part is returned; the caller's line and the other
// entries are not touched.
DeviceConfig ConfigDevice(const Json::Value& entry, const DeviceConfig& defaults) {
  if (!entry.isObject()) {
    throw UsageError("config \"devices\" entries must be objects");
  }
  RefuseUnknownKeys(entry, IsConfigKey);
  CommandLine line;
  // Keys the entry leaves out keep the value from the flags. An object such as "settings" replaces
  // the default as a whole; the two are not merged.
  line.device = defaults;
  DeviceConfig& device = line.device;
  for (const std::string& key : entry.getMemberNames()) {
    const Json::Value& value = entry[key];
    if (IsComment(key)) {
      continue;
    }
    if (key == "settings" || key == "limits") {
      if (!value.isObject()) {
        throw UsageError("config key \"" + key + "\" must be an object");
      }
      (key == "settings" ? device.settings : device.limits) = value;
    } else if (key == "echo") {
      // "echo" is a switch without a placeholder, so it must not reach ConfigText. Its setter can
      // only turn it on, whereas here false undoes an --echo given as the default.
      if (!value.isBool()) {
        throw UsageError("config key \"echo\" must be true or false");
      }
      device.echo = value.asBool();
    } else {
      try {
        // The pointer cannot be null: RefuseUnknownKeys has let through only known keys, and the
        // ones that are not plain options were handled above.
        const cli::Option<CommandLine>& option = *ConfigOption(kDeviceGroup, key);
        option.apply(line, ConfigText(option, value));
      } catch (const cli::BadValue& refused) {
        throw UsageError("--" + key + " wants " + refused.what());
      }
    }
  }
  return device;
}

// Accepts both spellings, "--http" and "--http=8080". The "=" is part of the prefix test so that
// "--http-cert=x" does not count as "http".
bool GivenOnCommandLine(const std::vector<std::string>& args, const std::string& key) {
  const std::string flag = "--" + key;
  return std::any_of(args.begin(), args.end(), [&flag](const std::string& arg) {
    return arg == flag || arg.rfind(flag + "=", 0) == 0;
  });
}

// The option of an upstream or HTTP config key, or null.
const cli::Option<CommandLine>* HostOption(const std::string& key) {
  const cli::Option<CommandLine>* option = ConfigOption(kUpstreamGroup, key);
  return option != nullptr ? option : ConfigOption(kHttpGroup, key);
}

// The config's upstream and HTTP keys, where the command line does not give them.
void ApplyUpstreamKeys(const Json::Value& config, const std::vector<std::string>& args,
                       CommandLine& line) {
  RefuseUnknownKeys(config, [](const std::string& key) {
    return key == "devices" || HostOption(key) != nullptr;
  });
  for (const std::string& key : config.getMemberNames()) {
    const cli::Option<CommandLine>* option = HostOption(key);
    // The null case covers "devices" and comment keys, the only keys without an option that pass
    // the check above. Skipping a key given as a flag is what makes the flag win; its config value
    // is then not even checked.
    if (option == nullptr || GivenOnCommandLine(args, key)) {
      continue;
    }
    const Json::Value& value = config[key];
    try {
      if (option->value == nullptr) {
        if (!value.isBool()) {
          throw UsageError("config key \"" + key + "\" must be true or false");
        }
        // The setter of a switch can only turn it on. False needs no call, because the flag was
        // not given and the switch is still off.
        if (value.asBool()) {
          option->apply(line, "");
        }
      } else {
        option->apply(line, ConfigText(*option, value));
      }
    } catch (const cli::BadValue& refused) {
      throw UsageError("--" + key + " wants " + refused.what());
    }
  }
}

// Entries without a "device-id" take their place in "devices" (1, 2, ...),
// unless another entry claims that id.
void NumberByPlace(const Json::Value& entries, std::vector<DeviceConfig>& devices,
                   const std::string& path) {
  // entries and devices run in parallel, one device for each entry in the same order. This must
  // come after ConfigDevice has accepted every entry: only then is each "device-id" known to be a
  // number in range, which asUInt64 below relies on.
  for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
    if (entries[i].isMember("device-id")) {
      continue;
    }
    const unsigned place = i + 1;
    // An explicit id is never moved to make room. With [{"device-id": 2}, {}] the second entry's
    // place is 2, which is taken, so the config is refused rather than numbered some other way.
    const bool taken = std::any_of(entries.begin(), entries.end(), [place](const Json::Value& e) {
      return e.isMember("device-id") && e["device-id"].asUInt64() == place;
    });
    if (taken) {
      throw UsageError(path + ": " + EntryName(entries[i], i) +
                       ": no \"device-id\", and its place " + std::to_string(place) +
                       " is the device id of another entry: give it one");
    }
    devices[i].device_id = place;
  }
}

// The config file's devices, and its upstream keys into line.
std::vector<DeviceConfig> ApplyConfig(const std::string& path, const std::vector<std::string>& args,
                                      CommandLine& line) {
  const Json::Value config = ReadInput(path, "config file");
  // The conditional yields a temporary whose life the reference extends to the end of the
  // function. A root that is not an object gives null here and fails the array test with the same
  // message as a missing key.
  const Json::Value& devices = config.isObject() ? config["devices"] : Json::Value();
  if (!devices.isArray() || devices.empty()) {
    throw UsageError("config file " + path + " must hold a non-empty \"devices\" array");
  }
  try {
    // Changes only line.run, so the defaults in line.device are still those of the flags when the
    // entries are built below. The rethrow puts the file's path in front.
    ApplyUpstreamKeys(config, args, line);
  } catch (const UsageError& error) {
    throw UsageError(path + ": " + error.what());
  }
  std::vector<DeviceConfig> result;
  for (Json::ArrayIndex i = 0; i < devices.size(); ++i) {
    try {
      result.push_back(ConfigDevice(devices[i], line.device));
    } catch (const UsageError& error) {
      throw UsageError(path + ": " + EntryName(devices[i], i) + ": " + error.what());
    }
  }
  // With --device-id on the command line, that id is the default for entries without their own.
  // Two such entries then share it and are refused by CheckDevicesFit.
  if (!GivenOnCommandLine(args, "device-id")) {
    NumberByPlace(devices, result, path);
  }
  return result;
}

// The password file's first line; a file that cannot be read or holds none is bad input.
std::string ReadPassword(const std::string& path, std::vector<std::string>& inputs) {
  std::string password;
  try {
    const std::string text = cli::ReadTextFile(path, 4096);
    // Cutting at the first CR or LF handles both line endings: "abc\r\n" gives "abc". With neither
    // present the whole text is taken. Blanks are kept as part of the password.
    password = text.substr(0, text.find_first_of("\r\n"));
  } catch (const cli::JsonError& error) {
    throw UsageError("cannot read password file " + path + ": " + error.detail());
  }
  if (password.empty()) {
    throw UsageError("password file " + path + " holds no password");
  }
  inputs.push_back(path);
  return password;
}

// A PEM file the server reads at start.
void CheckReadable(const std::string& path, const std::string& what,
                   std::vector<std::string>& inputs) {
  try {
    // The text is dropped; the call only shows that the file can be read, so that a wrong path is
    // reported with its option's name for it.
    cli::ReadTextFile(path);
  } catch (const cli::JsonError& error) {
    throw UsageError("cannot read " + what + " " + path + ": " + error.detail());
  }
  inputs.push_back(path);
}

// The upstream options hold together; the password is read.
void CheckUpstream(MqttOptions& mqtt, std::vector<std::string>& inputs) {
  if (mqtt.brokers.empty()) {
    // Empty strings, false and 0 mean not given. The default prefix is filled in only at the end
    // of this function, so a prefix found here came from the user.
    const bool any = !mqtt.ca_file.empty() || !mqtt.user.empty() || !mqtt.password_file.empty() ||
                     !mqtt.prefix.empty() || mqtt.records || mqtt.discovery || mqtt.max_packet != 0;
    if (any) {
      throw UsageError("the --mqtt-... options go with --mqtt URL");
    }
    return;
  }
  const bool any_tls = std::any_of(mqtt.brokers.begin(), mqtt.brokers.end(),
                                   [](const mqtt::Broker& broker) { return broker.address.tls; });
  if (!mqtt.ca_file.empty() && !any_tls) {
    throw UsageError("--mqtt-ca goes with an mqtts:// broker");
  }
  // Two unequal emptiness tests mean exactly one of the pair was given.
  if (mqtt.password_file.empty() != mqtt.user.empty()) {
    throw UsageError("--mqtt-user and --mqtt-password-file go together");
  }
  if (!mqtt.password_file.empty()) {
    mqtt.password = ReadPassword(mqtt.password_file, inputs);
  }
  if (!mqtt.ca_file.empty()) {
    // Readability comes first, so that a missing file is reported as such before its contents are
    // judged.
    CheckReadable(mqtt.ca_file, "CA file", inputs);
    if (const std::optional<std::string> problem = mqtt::CaFileProblem(mqtt.ca_file)) {
      throw UsageError("CA file " + mqtt.ca_file + " " + *problem);
    }
  }
  // Goes through the same check as a prefix from the user, since the host name comes from the
  // system and may hold characters a topic cannot.
  if (mqtt.prefix.empty()) {
    mqtt.prefix = ParsePrefix("igntc/" + HostName());
  }
}

// The HTTP options hold together; the password is read.
void CheckHttp(RunnerOptions& options) {
  web::HttpOptions& http = options.http;
  // An empty address means --http was not given. Password, certificate and key have no effect
  // without a server, so they are refused instead of ignored.
  if (http.address.empty()) {
    if (!options.http_password_file.empty() || !http.cert_file.empty() || !http.key_file.empty()) {
      throw UsageError("the --http-... options go with --http [ADDR:]PORT");
    }
    return;
  }
  if (http.cert_file.empty() != http.key_file.empty()) {
    throw UsageError("--http-cert and --http-key go together");
  }
  if (!options.http_password_file.empty()) {
    http.password = ReadPassword(options.http_password_file, options.inputs);
  }
  if (!http.cert_file.empty()) {
    CheckReadable(http.cert_file, "certificate file", options.inputs);
    CheckReadable(http.key_file, "key file", options.inputs);
    // The two files are judged together, after each has been read, so a problem found here
    // concerns their contents or how they match.
    if (const std::optional<std::string> problem =
            web::TlsFilesProblem(http.cert_file, http.key_file)) {
      throw UsageError(*problem);
    }
  }
}

// The name the uniqueness check compares. It includes the default, so a device explicitly named
// "device 2" clashes with an unnamed one whose id is 2.
std::string ShownName(const DeviceConfig& device) {
  return device.name.empty() ? "device " + std::to_string(device.device_id) : device.name;
}

// Compares each pair once and throws at the first conflict. Ids must be final by now, since
// unnamed devices are named after them. The id test comes first, so two unnamed devices with one
// id are reported for the id and not for the name that follows from it.
void CheckDevicesFit(const std::vector<DeviceConfig>& devices) {
  for (std::size_t i = 0; i < devices.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const DeviceConfig& a = devices[j];
      const DeviceConfig& b = devices[i];
      if (a.device_id == b.device_id) {
        throw UsageError("device id " + std::to_string(a.device_id) + " is given twice");
      }
      if (ShownName(a) == ShownName(b)) {
        throw UsageError("two devices are named \"" + ShownName(a) + "\"");
      }
      if (a.port == b.port && a.slave == b.slave) {
        throw UsageError("slave " + std::to_string(a.slave) + " on " + a.port + " is given twice");
      }
      // Several slaves may share a port, but then they share its one line, and that can only be
      // set one way.
      if (a.port == b.port && !SameLine(a, b)) {
        throw UsageError("devices on " + a.port + " disagree on the line settings");
      }
    }
  }
}

}  // namespace

// Tells whether two devices can share a port: character format, timeout, retries and echo must all
// agree. The polling interval is left out, so devices on one line may be polled at different
// rates.
bool SameLine(const DeviceConfig& a, const DeviceConfig& b) {
  return a.format == b.format && a.timeout_ms == b.timeout_ms && a.retries == b.retries &&
         a.echo == b.echo;
}

RunnerOptions ParseOptions(const std::vector<std::string>& args) {
  CommandLine line;
  // Lies outside the 1200 to 921600 that --baud documents, so a rate nobody gave can be told from
  // a chosen one.
  line.device.format.baud = 0;
  try {
    cli::ParseArguments(Options(), args, line);
  } catch (const cli::ArgumentError& error) {
    throw UsageError(cli::RefusalText(error));
  }
  RunnerOptions options = line.run;
  // Returns before the config file is opened and before options are checked against each other, so
  // --help works beside an incomplete set of flags. The devices list is left empty in that case.
  if (options.help || options.version) {
    return options;
  }
  options.config = line.config;
  options.args = args;

  // Flags alone describe exactly one device. With a config file the flags add no device of their
  // own; they only supply defaults to its entries.
  options.devices = line.config.empty() ? std::vector<DeviceConfig>{line.device}
                                        : ApplyConfig(line.config, args, line);
  // options was copied from line.run before ApplyConfig wrote the config's upstream and HTTP keys
  // there, so these three are copied again. A new config key that sets another field of run needs
  // a line here, or its value is lost.
  options.mqtt = line.run.mqtt;
  options.http = line.run.http;
  options.http_password_file = line.run.http_password_file;
  // Must follow the copies above: it reads passwords and fills the default prefix in options
  // itself, and adds the files it has read to options.inputs.
  CheckUpstream(options.mqtt, options.inputs);
  CheckHttp(options);
  for (const DeviceConfig& device : options.devices) {
    if (device.port.empty() && !options.simulate) {
      throw UsageError("no port: give --port PATH, a config file with ports, or --simulate");
    }
  }
  CheckDevicesFit(options.devices);
  // The simulator supplies the one port, so there must be a single device and it must not name a
  // port. This also makes devices[0] valid, as the size is tested first.
  if (options.simulate && (options.devices.size() != 1 || !options.devices[0].port.empty())) {
    throw UsageError(
        "--simulate runs one device on its own pseudo-terminal; drop --port and --config");
  }
  // Text of blanks alone splits into no words and so counts as not given.
  if (!options.sim_args.empty() && !options.simulate) {
    throw UsageError("--sim-args goes with --simulate");
  }
  return options;
}

// The option part comes from the table the parser uses, so a new option shows up here by itself.
// The default plug-in path is looked up at run time and is the one the --plugin help calls "named
// below".
std::string UsageText() {
  return "Usage: devhost [OPTIONS]\n"
         "       devhost scan --port PATH [OPTIONS]   find the slaves that answer on a bus\n"
         "                                            (see devhost scan --help)\n"
         "Loads the IGNTC plug-in as a host would and polls controllers over Modbus RTU.\n\n" +
         cli::OptionHelp(Options()) + "\nWithout --plugin devhost loads " +
         profile::DefaultPluginPath() +
         "\nand its device profile beside it.\n"
         "Every event carries its time; --events appends, so a restart keeps the log.\n"
         "Exit status: 0 after a clean stop, 2 for bad input (options, files, plug-in, port).\n";
}

}  // namespace runner
