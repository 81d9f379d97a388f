#include "options_parser.h"

#include <sstream>

#include "line_format.h"
#include "numbers.h"
#include "option_table.h"

namespace sim {
namespace {

using UsageError = cli::BadValue;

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
    std::ostringstream message;
    message << "expected a number from " << min << " to " << max << ", got '" << text << "'";
    throw UsageError(message.str());
  }
  return *value;
}

double ParseRate(const std::string& text) { return ParseNumber(text, 0.0, 1.0); }

serial::Parity ParseParity(const std::string& text) {
  if (const std::optional<serial::Parity> parity = serial::ParityNamed(text)) {
    return *parity;
  }
  throw UsageError("expected none, even or odd, got '" + text + "'");
}

unsigned ParseBaud(const std::string& text) {
  const auto baud = static_cast<unsigned>(ParseInteger(text, 1, 4000000));
  if (!serial::IsSupportedBaud(baud)) {
    throw UsageError("unsupported baud rate " + text +
                     " (supported: " + serial::SupportedBaudList() + ")");
  }
  return baud;
}

const cli::OptionTable<SimOptions>& Options() {
  static const cli::OptionTable<SimOptions> table = {
      {nullptr,
       {
           {"port", "PATH", "serial device to serve on (default: an own pseudo-terminal)",
            [](SimOptions& o, const std::string& v) { o.port = v; }},
           {"link", "PATH", "symlink to the own pseudo-terminal, removed on exit (not with --port)",
            [](SimOptions& o, const std::string& v) { o.link = v; }},
           {"baud", "N", "line speed (default 9600)",
            [](SimOptions& o, const std::string& v) { o.line.baud = ParseBaud(v); }},
           {"parity", "none|even|odd", "parity (default none)",
            [](SimOptions& o, const std::string& v) { o.line.parity = ParseParity(v); }},
           {"stop-bits", "1|2", "stop bits (default 1)",
            [](SimOptions& o, const std::string& v) {
              o.line.stop_bits = static_cast<unsigned>(ParseInteger(v, 1, 2));
            }},
           {"slave", "N", "slave address, 1-247 (default 1)",
            [](SimOptions& o, const std::string& v) {
              o.slave = static_cast<int>(ParseInteger(v, 1, kMaxSlave));
            }},
           {"registers", "FILE",
            "JSON register image {\"12\": 275, ...}; fixed, or the base of a scenario",
            [](SimOptions& o, const std::string& v) { o.registers_file = v; }},
           {"scenario", "FILE",
            "JSON timeline to play (default: the built-in day, see sim/README.md)",
            [](SimOptions& o, const std::string& v) { o.scenario_file = v; }},
           {"time-scale", "X", "scenario seconds per real second (default 1)",
            [](SimOptions& o, const std::string& v) { o.time_scale = ParseNumber(v, 1e-3, 1e6); }},
           {"print-default-scenario", nullptr, "print the built-in scenario as JSON and exit",
            [](SimOptions& o, const std::string&) { o.print_default_scenario = true; }},
           {"serve-log", "FILE",
            "append one JSON line per reply sent: {\"t\",\"start\",\"count\",\"values\"}",
            [](SimOptions& o, const std::string& v) { o.serve_log = v; }},
           {"drop-rate", "P", "probability of ignoring a request",
            [](SimOptions& o, const std::string& v) { o.faults.drop_rate = ParseRate(v); }},
           {"corrupt-rate", "P", "probability of a reply with a bad CRC",
            [](SimOptions& o, const std::string& v) { o.faults.corrupt_rate = ParseRate(v); }},
           {"noise-rate", "P", "probability of garbage bytes ahead of a reply",
            [](SimOptions& o, const std::string& v) { o.faults.noise_rate = ParseRate(v); }},
           {"delay-ms", "N", "hold every reply N milliseconds",
            [](SimOptions& o, const std::string& v) {
              o.faults.delay_ms = static_cast<int>(ParseInteger(v, 0, 600000));
            }},
           {"silence-after", "N", "after N replies answer nothing for --silence-for seconds (once)",
            [](SimOptions& o, const std::string& v) {
              o.faults.silence_after = static_cast<long>(ParseInteger(v, 0, 1000000000));
            }},
           {"silence-for", "S", "length of the silence in seconds",
            [](SimOptions& o, const std::string& v) {
              o.faults.silence_for_s = ParseNumber(v, 1e-3, 86400.0);
            }},
           {"line-rate", nullptr,
            "hold each reply for the request, the inter-frame silence and the reply at the line "
            "speed",
            [](SimOptions& o, const std::string&) { o.faults.line_rate = true; }},
           {"seed", "N", "seed of the fault randomness (default: random, printed on stderr)",
            [](SimOptions& o, const std::string& v) {
              o.faults.seed = static_cast<std::uint32_t>(ParseInteger(v, 0, 4294967295LL));
            }},
           {"version", nullptr, "show the version and exit",
            [](SimOptions& o, const std::string&) { o.version = true; }},
           {"help", nullptr, "show this text and exit (also -h)",
            [](SimOptions& o, const std::string&) { o.help = true; }},
       }}};
  return table;
}

void CheckCombination(const SimOptions& options) {
  if (options.faults.silence_after.has_value() != (options.faults.silence_for_s > 0.0)) {
    throw UsageError("--silence-after and --silence-for go together");
  }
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
      return error.argument() + ": unknown option";
    case Problem::kNeedsValue:
      return error.argument() + ": needs a value " + error.detail();
    case Problem::kTakesNoValue:
      return error.argument() + ": takes no value";
    case Problem::kBadValue:
      break;
  }
  return error.argument() + ": " + error.detail();
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  try {
    cli::ParseArguments(Options(), args, parsed.options);
    CheckCombination(parsed.options);
  } catch (const cli::ArgumentError& error) {
    parsed.error = Describe(error);
  } catch (const UsageError& error) {
    parsed.error = error.what();
  }
  return parsed;
}

std::string HelpText() {
  return "usage: igntc-sim [options]\n"
         "IGNTC generator controller simulator: a Modbus RTU slave serving the read blocks\n"
         "of the controller (holding registers, function 3).\n\n" +
         cli::OptionHelp(Options()) +
         "\nExit status: 0 after SIGINT/SIGTERM or --help, 1 on a runtime error, 2 on a bad "
         "command line.\n";
}

}  // namespace sim
