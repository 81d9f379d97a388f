#include "options_parser.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "line_format.h"

namespace sim {
namespace {

using UsageError = std::invalid_argument;

long long ParseInteger(const std::string& text, long long min, long long max) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < min || value > max) {
    throw UsageError("expected a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", got '" + text + "'");
  }
  return value;
}

double ParseNumber(const std::string& text, double min, double max) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value < min ||
      value > max) {
    std::ostringstream message;
    message << "expected a number from " << min << " to " << max << ", got '" << text << "'";
    throw UsageError(message.str());
  }
  return value;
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

struct Flag {
  const char* name;
  const char* value;  // placeholder of the value; null: a switch
  const char* help;
  void (*apply)(SimOptions& options, const std::string& value);
};

const Flag kFlags[] = {
    {"--port", "PATH", "serial device to serve on (default: an own pseudo-terminal)",
     [](SimOptions& o, const std::string& v) { o.port = v; }},
    {"--link", "PATH", "symlink to the own pseudo-terminal, removed on exit (not with --port)",
     [](SimOptions& o, const std::string& v) { o.link = v; }},
    {"--baud", "N", "line speed (default 9600)",
     [](SimOptions& o, const std::string& v) { o.line.baud = ParseBaud(v); }},
    {"--parity", "none|even|odd", "parity (default none)",
     [](SimOptions& o, const std::string& v) { o.line.parity = ParseParity(v); }},
    {"--stop-bits", "1|2", "stop bits (default 1)",
     [](SimOptions& o, const std::string& v) {
       o.line.stop_bits = static_cast<unsigned>(ParseInteger(v, 1, 2));
     }},
    {"--slave", "N", "slave address, 1-247 (default 1)",
     [](SimOptions& o, const std::string& v) {
       o.slave = static_cast<int>(ParseInteger(v, 1, kMaxSlave));
     }},
    {"--registers", "FILE",
     "JSON register image {\"12\": 275, ...}; fixed, or the base of a scenario",
     [](SimOptions& o, const std::string& v) { o.registers_file = v; }},
    {"--scenario", "FILE", "JSON timeline to play (default: the built-in day, see sim/README.md)",
     [](SimOptions& o, const std::string& v) { o.scenario_file = v; }},
    {"--time-scale", "X", "scenario seconds per real second (default 1)",
     [](SimOptions& o, const std::string& v) { o.time_scale = ParseNumber(v, 1e-3, 1e6); }},
    {"--print-default-scenario", nullptr, "print the built-in scenario as JSON and exit",
     [](SimOptions& o, const std::string&) { o.print_default_scenario = true; }},
    {"--serve-log", "FILE",
     "append one JSON line per reply sent: {\"t\",\"start\",\"count\",\"values\"}",
     [](SimOptions& o, const std::string& v) { o.serve_log = v; }},
    {"--drop-rate", "P", "probability of ignoring a request",
     [](SimOptions& o, const std::string& v) { o.faults.drop_rate = ParseRate(v); }},
    {"--corrupt-rate", "P", "probability of a reply with a bad CRC",
     [](SimOptions& o, const std::string& v) { o.faults.corrupt_rate = ParseRate(v); }},
    {"--noise-rate", "P", "probability of garbage bytes ahead of a reply",
     [](SimOptions& o, const std::string& v) { o.faults.noise_rate = ParseRate(v); }},
    {"--delay-ms", "N", "hold every reply N milliseconds",
     [](SimOptions& o, const std::string& v) {
       o.faults.delay_ms = static_cast<int>(ParseInteger(v, 0, 600000));
     }},
    {"--silence-after", "N", "after N replies answer nothing for --silence-for seconds (once)",
     [](SimOptions& o, const std::string& v) {
       o.faults.silence_after = static_cast<long>(ParseInteger(v, 0, 1000000000));
     }},
    {"--silence-for", "S", "length of the silence in seconds",
     [](SimOptions& o, const std::string& v) {
       o.faults.silence_for_s = ParseNumber(v, 1e-3, 86400.0);
     }},
    {"--line-rate", nullptr,
     "hold each reply for the request, the inter-frame silence and the reply at the line speed",
     [](SimOptions& o, const std::string&) { o.faults.line_rate = true; }},
    {"--seed", "N", "seed of the fault randomness (default: random, printed on stderr)",
     [](SimOptions& o, const std::string& v) {
       o.faults.seed = static_cast<std::uint32_t>(ParseInteger(v, 0, 4294967295LL));
     }},
    {"--help", nullptr, "show this text and exit",
     [](SimOptions& o, const std::string&) { o.help = true; }},
};

const Flag* FindFlag(const std::string& name) {
  for (const Flag& flag : kFlags) {
    if (name == flag.name) {
      return &flag;
    }
  }
  return nullptr;
}

void CheckCombination(const SimOptions& options) {
  if (options.faults.silence_after.has_value() != (options.faults.silence_for_s > 0.0)) {
    throw UsageError("--silence-after and --silence-for go together");
  }
  if (!options.link.empty() && !options.port.empty()) {
    throw UsageError("--link needs the own pseudo-terminal; drop --port");
  }
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  std::string name;
  try {
    for (auto arg = args.begin(); arg != args.end(); ++arg) {
      name = *arg;
      std::string value;
      const std::size_t equals = name.find('=');
      const bool inline_value = name.rfind("--", 0) == 0 && equals != std::string::npos;
      if (inline_value) {
        value = name.substr(equals + 1);
        name.resize(equals);
      }
      const Flag* flag = FindFlag(name);
      if (flag == nullptr) {
        throw UsageError("unknown option");
      }
      if (flag->value != nullptr && !inline_value) {
        if (std::next(arg) == args.end()) {
          throw UsageError(std::string("needs a value ") + flag->value);
        }
        value = *++arg;
      } else if (flag->value == nullptr && inline_value) {
        throw UsageError("takes no value");
      }
      flag->apply(parsed.options, value);
    }
    name.clear();
    CheckCombination(parsed.options);
  } catch (const UsageError& error) {
    parsed.error = name.empty() ? error.what() : name + ": " + error.what();
  }
  return parsed;
}

std::string HelpText() {
  std::ostringstream text;
  text << "usage: igntc-sim [options]\n"
          "IGNTC generator controller simulator: a Modbus RTU slave serving the read blocks\n"
          "of the controller (holding registers, function 3).\n\n";
  for (const Flag& flag : kFlags) {
    std::string left = std::string("  ") + flag.name;
    if (flag.value != nullptr) {
      left += std::string(" ") + flag.value;
    }
    text << left << std::string(left.size() < 28 ? 28 - left.size() : 1, ' ') << flag.help << '\n';
  }
  text << "\nExit status: 0 after SIGINT/SIGTERM or --help, 1 on a runtime error, 2 on a bad "
          "command line.\n";
  return text.str();
}

}  // namespace sim
