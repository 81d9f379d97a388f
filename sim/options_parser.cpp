/*
 * Turns the command line into ParsedOptions and then, with the text of the config file, into the
 * map of slaves to serve. One option table drives both steps: ParseOptions() runs it over the
 * arguments, and ConfigEntry() looks up the per-slave options by key and hands them the JSON value
 * as text, so a setting has one parser and one range. ParseOptions() must come first, because its
 * defaults are the base of every config entry. Refused arguments end up as text in
 * ParsedOptions::error, while a refused config is thrown as a FormatError.
 */
#include "options_parser.h"

#include <iomanip>
#include <sstream>

#include "cli/line_settings.h"
#include "cli/numbers.h"
#include "cli/option_table.h"
#include "cli/value_lists.h"
#include "json_input.h"
#include "serial/line_format.h"

namespace sim {
namespace {

using UsageError = cli::BadValue;

// Callers that cast the result choose limits that fit the target type, so a wider limit needs a
// wider type there too.
long long ParseInteger(const std::string& text, long long min, long long max) {
  const std::optional<long long> value = cli::WholeNumber(text, min, max);
  if (!value) {
    throw UsageError("expected a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", got '" + text + "'");
  }
  return *value;
}

double ParseNumber(const std::string& text, double min, double max) {
  const std::optional<double> value = cli::Number(text, min, max);
  if (!value) {
    // A stream keeps the limits short: std::to_string would print 1e-3 as 0.001000.
    std::ostringstream message;
    message << "expected a number from " << min << " to " << max << ", got '" << text << "'";
    throw UsageError(message.str());
  }
  return *value;
}

double ParseRate(const std::string& text) { return ParseNumber(text, 0.0, 1.0); }

std::vector<int> ParseSlaves(const std::string& text) {
  const std::optional<std::vector<long long>> set = cli::WholeNumberSet(text, 1, kMaxSlave);
  if (!set) {
    throw UsageError("expected addresses from 1 to " + std::to_string(kMaxSlave) +
                     " such as 3, 1,2,5 or 1-8, got '" + text + "'");
  }
  // The braces pick the iterator-range constructor, which converts each long long to int;
  // addresses end at 247, so nothing is lost.
  return {set->begin(), set->end()};
}

using Value = const std::string&;

// The first group is the line's; the second each slave's, whose names are also
// the keys of a config entry.
const cli::OptionTable<ParsedOptions>& Options() {
  // Built on the first call and kept for the whole run, so the pointers SlaveOption() returns into
  // it stay valid.
  static const cli::OptionTable<ParsedOptions> table = {
      {nullptr,
       {
           {"port", "PATH", "serial device to serve on (default: an own pseudo-terminal)",
            [](ParsedOptions& p, Value v) { p.options.port = v; }},
           {"link", "PATH", "symlink to the own pseudo-terminal, removed on exit (not with --port)",
            [](ParsedOptions& p, Value v) { p.options.link = v; }},
           {"baud", "N", "line speed (default 9600)",
            [](ParsedOptions& p, Value v) { p.options.line.baud = cli::BaudValue(v); }},
           {"parity", "none|even|odd", "parity (default none)",
            [](ParsedOptions& p, Value v) { p.options.line.parity = cli::ParityValue(v); }},
           {"stop-bits", "1|2", "stop bits (default 1)",
            [](ParsedOptions& p, Value v) { p.options.line.stop_bits = cli::StopBitsValue(v); }},
           {"slave", "LIST",
            "slave addresses served, 1-247: 3, 1,2,5 or 1-8 (default 1, or\n"
            "those --config names)",
            [](ParsedOptions& p, Value v) { p.listed = ParseSlaves(v); }},
           {"config", "FILE",
            "JSON {\"slaves\": [{\"slave\": 2, \"drop-rate\": 0.3}, ...]}: settings per\n"
            "slave under the names of the per-slave flags; \"slave\" is an\n"
            "address or a LIST; the flags given are the defaults",
            [](ParsedOptions& p, Value v) { p.config = v; }},
           {"print-default-scenario", nullptr, "print the built-in scenario as JSON and exit",
            [](ParsedOptions& p, Value) { p.options.print_default_scenario = true; }},
           {"serve-log", "FILE",
            "append one JSON line per reply sent:\n"
            "{\"t\",\"slave\",\"start\",\"count\",\"values\"}",
            [](ParsedOptions& p, Value v) { p.options.serve_log = v; }},
           {"line-rate", nullptr,
            "send each reply as a wire at the line speed would: the first byte after the "
            "request and the inter-frame silence, then one byte a character time",
            [](ParsedOptions& p, Value) { p.options.line_rate = true; }},
           {"seed", "N",
            "seed of the fault randomness (default: random, printed on stderr);\n"
            "slave N draws from seed + N - 1",
            [](ParsedOptions& p, Value v) {
              // The upper limit is the largest 32-bit value, so the cast keeps every accepted
              // seed.
              p.options.seed = static_cast<std::uint32_t>(ParseInteger(v, 0, 4294967295LL));
            }},
           {"version", nullptr, "show the version and exit",
            [](ParsedOptions& p, Value) { p.options.version = true; }},
           {"help", nullptr, "show this text and exit (also -h)",
            [](ParsedOptions& p, Value) { p.options.help = true; }},
       }},
      {"Each slave (also keys of a --config entry):",
       {
           {"registers", "FILE",
            "JSON register image {\"12\": 275, ...}; fixed, or the base of a scenario",
            [](ParsedOptions& p, Value v) { p.defaults.registers_file = v; }},
           {"scenario", "FILE",
            "JSON timeline to play (default: the built-in day, see sim/README.md)",
            [](ParsedOptions& p, Value v) { p.defaults.scenario_file = v; }},
           {"time-scale", "X", "scenario seconds per real second (default 1)",
            [](ParsedOptions& p, Value v) { p.defaults.time_scale = ParseNumber(v, 1e-3, 1e6); }},
           {"time-offset", "S",
            "scenario seconds at the first request (default: the built-in day\n"
            "spread evenly over the slaves, any other scenario 0)",
            [](ParsedOptions& p, Value v) { p.defaults.time_offset = ParseNumber(v, 0, 1e9); }},
           {"drop-rate", "P", "probability of ignoring a request",
            [](ParsedOptions& p, Value v) { p.defaults.faults.drop_rate = ParseRate(v); }},
           {"corrupt-rate", "P", "probability of a reply with a bad CRC",
            [](ParsedOptions& p, Value v) { p.defaults.faults.corrupt_rate = ParseRate(v); }},
           {"noise-rate", "P", "probability of garbage bytes ahead of a reply",
            [](ParsedOptions& p, Value v) { p.defaults.faults.noise_rate = ParseRate(v); }},
           {"delay-ms", "N", "hold every reply N milliseconds",
            [](ParsedOptions& p, Value v) {
              p.defaults.faults.delay_ms = static_cast<int>(ParseInteger(v, 0, 600000));
            }},
           {"silence-after", "N", "after N replies answer nothing for --silence-for seconds (once)",
            [](ParsedOptions& p, Value v) {
              // The upper limit also fits a 32-bit long.
              p.defaults.faults.silence_after = static_cast<long>(ParseInteger(v, 0, 1000000000));
            }},
           {"silence-for", "S", "length of the silence in seconds",
            [](ParsedOptions& p, Value v) {
              p.defaults.faults.silence_for_s = ParseNumber(v, 1e-3, 86400.0);
            }},
       }}};
  return table;
}

void CheckSlave(const SlaveSettings& slave) {
  // 0.0 can stand for "not given" because the --silence-for parser takes nothing below 1e-3. The
  // reply count needs an optional instead, since 0 is a valid count: the silence then starts at
  // the first request.
  if (slave.faults.silence_after.has_value() != (slave.faults.silence_for_s > 0.0)) {
    throw UsageError("--silence-after and --silence-for go together");
  }
}

void CheckLine(const SimOptions& options) {
  // Tested after all arguments are applied, so the order of --link and --port does not matter.
  if (!options.link.empty() && !options.port.empty()) {
    throw UsageError("--link needs the own pseudo-terminal; drop --port");
  }
}

// The simulator's wording of a refused command line: the argument, then why.
std::string Describe(const cli::ArgumentError& error) {
  using Problem = cli::ArgumentError::Problem;
  switch (error.problem()) {
    case Problem::kNotAnOption:
    case Problem::kUnknownOption:
      return error.argument() + ": unknown option" + cli::DidYouMean(error);
    case Problem::kNeedsValue:
      return error.argument() + ": needs a value " + error.detail();
    case Problem::kTakesNoValue:
      return error.argument() + ": takes no value";
    case Problem::kBadValue:
      // The text for a refused value is built after the switch, which also leaves every path with
      // a return.
      break;
  }
  return error.argument() + ": " + error.detail();
}

// The per-slave flag a config key names; null for any other.
const cli::Option<ParsedOptions>* SlaveOption(const std::string& key) {
  // Only the last group is searched, so a line setting such as "baud" gives null and ConfigEntry()
  // refuses it as a key.
  for (const cli::Option<ParsedOptions>& option : Options().back().options) {
    if (key == option.name) {
      return &option;
    }
  }
  return nullptr;
}

// A config value as the text its flag would take.
std::string FlagText(const Json::Value& value, const std::string& where) {
  if (value.isString()) {
    return value.asString();
  }
  // Must precede the isDouble() test, which JsonCpp also passes for integers. A whole number thus
  // reaches the flag as plain digits, which the integer flags expect.
  if (value.isInt64()) {
    return std::to_string(value.asInt64());
  }
  if (value.isDouble()) {
    std::ostringstream text;
    // 17 significant digits bring a double back unchanged: 0.3 is written as 0.29999999999999999
    // and reads as the same value.
    text << std::setprecision(17) << value.asDouble();
    return text.str();
  }
  throw FormatError(where + ": expected a number or a string");
}

// One config entry: its addresses, and its settings over the defaults.
std::pair<std::vector<int>, SlaveSettings> ConfigEntry(const Json::Value& entry,
                                                       const ParsedOptions& parsed,
                                                       const std::string& where) {
  if (!entry.isObject() || !entry.isMember("slave")) {
    throw FormatError(where + ": an entry is an object with a \"slave\"");
  }
  // A copy per entry, so its keys override the command line without leaking into the next entry.
  // With --drop-rate 0.1, an entry giving 0.3 gets 0.3 and its neighbour keeps 0.1.
  ParsedOptions applied = parsed;
  std::vector<int> addresses;
  // The order of the keys has no effect, because each per-slave option writes a field of its own.
  for (const std::string& key : entry.getMemberNames()) {
    const std::string here = where + ", \"" + key + "\"";
    try {
      if (key == "slave") {
        addresses = ParseSlaves(FlagText(entry[key], here));
      } else if (const cli::Option<ParsedOptions>* option = SlaveOption(key)) {
        option->apply(applied, FlagText(entry[key], here));
      } else {
        throw FormatError(here + ": not a per-slave setting");
      }
    } catch (const cli::BadValue& refused) {
      // Adds the entry and key to the parser's message. The FormatErrors thrown above already
      // carry them and are not caught here.
      throw FormatError(here + ": " + refused.what());
    }
  }
  try {
    // Has to wait until all keys are applied, since silence-after and silence-for arrive as
    // separate keys and the first alone would be refused.
    CheckSlave(applied.defaults);
  } catch (const cli::BadValue& refused) {
    throw FormatError(where + ": " + refused.what());
  }
  // Only the defaults leave this function; the rest of the copy is discarded.
  return {addresses, applied.defaults};
}

}  // namespace

// The caller must look at error before using anything else, because a refused argument can leave
// the other fields partly filled.
ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  try {
    cli::ParseArguments(Options(), args, parsed);
    // This covers the command line alone: --silence-after without --silence-for is refused here,
    // even if a config entry would supply the other half.
    CheckSlave(parsed.defaults);
    CheckLine(parsed.options);
  } catch (const cli::ArgumentError& error) {
    parsed.error = Describe(error);
  } catch (const UsageError& error) {
    // CheckSlave() and CheckLine() name their flags in the message, so no argument is put in
    // front.
    parsed.error = error.what();
  }
  return parsed;
}

// The result has at least one slave, ordered by address. Config entries go in first and the
// --slave list fills in the rest.
std::map<int, SlaveSettings> ServedSlaves(const ParsedOptions& parsed,
                                          const std::string& config_text) {
  std::map<int, SlaveSettings> slaves;
  // Empty text counts as no config.
  if (!config_text.empty()) {
    const Json::Value root = ParseJson(config_text);
    // The const operator[] yields null for a missing key, and a root that is not an object is
    // replaced by null, so both fail the isArray() test below.
    const Json::Value& entries = root.isObject() ? root["slaves"] : Json::Value();
    // The size test refuses any key beside "slaves", so a misspelt or misplaced setting is
    // reported and not ignored.
    if (!entries.isArray() || entries.empty() || root.size() != 1) {
      throw FormatError("a config is {\"slaves\": [...]} with at least one entry");
    }
    for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
      const std::string where = "slave entry " + std::to_string(i);
      const auto [addresses, settings] = ConfigEntry(entries[i], parsed, where);
      for (const int address : addresses) {
        // emplace() does not overwrite, so an address already taken by an earlier entry shows up
        // here as false.
        if (!slaves.emplace(address, settings).second) {
          throw FormatError(where + ": slave " + std::to_string(address) + " is named twice");
        }
      }
    }
  }
  std::vector<int> listed = parsed.listed;
  // The default address is used only when neither source names one; a config for slave 5 alone
  // does not add slave 1.
  if (listed.empty() && slaves.empty()) {
    listed.push_back(kDefaultSlave);
  }
  for (const int address : listed) {
    // emplace() leaves a slave from the config as it is. With --slave 1-3 and an entry for 2,
    // slaves 1 and 3 get the defaults and 2 keeps its own settings.
    slaves.emplace(address, parsed.defaults);
  }
  return slaves;
}

// The option list is generated from the parsing table, so a new option shows up here without an
// edit.
std::string HelpText() {
  return "usage: igntc-sim [options]\n"
         "IGNTC generator controller simulator: Modbus RTU slaves on one line serving the\n"
         "read blocks of the controller (holding registers, function 3).\n\n" +
         cli::OptionHelp(Options()) +
         "\nExit status: 0 after SIGINT, SIGTERM, SIGHUP, SIGQUIT or --help, 1 on a runtime error, "
         "2 on a bad "
         "command line.\n";
}

}  // namespace sim
