/*
 * Turns the arguments after "scan" into a ScanOptions and the options into the line settings to
 * try. One table pairs each option with its help text and a setter; ParseScanOptions runs the
 * arguments through it, and ScanUsage prints the same table. A setter checks its value before
 * assigning it. ParseScanOptions then fills in the default addresses, and LineFormats needs its
 * result to build the settings.
 */
#include "options.h"

#include "cli/line_settings.h"
#include "cli/numbers.h"
#include "cli/option_table.h"
#include "cli/value_lists.h"

namespace scan {
namespace {

using Value = const std::string&;

// The items of a comma list, each read by `one`.
template <class Item, class Read>
std::vector<Item> ListOf(const std::string& text, Read one) {
  // Nothing comes back for a list that cannot be split, which is refused as a whole.
  const std::optional<std::vector<std::string>> items = cli::CommaItems(text);
  if (!items) {
    throw cli::BadValue("a comma list without empty items, not '" + text + "'");
  }
  std::vector<Item> list;
  for (const std::string& item : *items) {
    // Order and repeats of the items are kept. If `one` throws, the option keeps its former value,
    // because the setter assigns only the finished list.
    list.push_back(one(item));
  }
  return list;
}

std::vector<std::uint8_t> Slaves(const std::string& text) {
  // The bounds 1 to 247 also make the narrowing to std::uint8_t below lossless.
  const std::optional<std::vector<long long>> set = cli::WholeNumberSet(text, 1, 247);
  if (!set) {
    throw cli::BadValue("addresses from 1 to 247 such as 3, 1,2,5 or 1-8, not '" + text + "'");
  }
  return {set->begin(), set->end()};
}

const cli::OptionTable<ScanOptions>& Options() {
  // Built on the first call and shared by parsing and help. List setters assign and do not append,
  // so "--baud 19200" replaces the default 9600 instead of adding a second rate.
  static const cli::OptionTable<ScanOptions> table = {
      {nullptr,
       {
           {"port", "PATH", "serial port of the bus (a pseudo-terminal works too)",
            [](ScanOptions& o, Value v) { o.port = v; }},
           {"slave", "LIST", "addresses to try: 3, 1,2,5 or 1-8,20 (default 1-247)",
            [](ScanOptions& o, Value v) { o.slaves = Slaves(v); }},
           {"baud", "LIST", "rates to try, e.g. 9600,19200 (default 9600)",
            [](ScanOptions& o, Value v) { o.bauds = ListOf<unsigned>(v, cli::BaudValue); }},
           {"parity", "LIST", "parities to try: none, even, odd (default none)",
            [](ScanOptions& o, Value v) {
              o.parities = ListOf<serial::Parity>(v, cli::ParityValue);
            }},
           {"stop-bits", "LIST", "stop bits to try: 1, 2 (default 1)",
            [](ScanOptions& o, Value v) { o.stop_bits = ListOf<unsigned>(v, cli::StopBitsValue); }},
           {"timeout", "MS", "wait for each reply, 1 to 5000 (default 100)",
            [](ScanOptions& o, Value v) {
              const std::optional<long long> ms = cli::WholeNumber(v, 1, 5000);
              if (!ms) {
                throw cli::BadValue("milliseconds from 1 to 5000, not '" + v + "'");
              }
              o.timeout = std::chrono::milliseconds(*ms);
            }},
           {"echo", nullptr, "discard the echo of two-wire RS-485 adapters",
            [](ScanOptions& o, Value) { o.echo = true; }},
           {"profile", "FILE",
            "device profile naming the engine states (default: igntc.json\n"
            "beside the plug-in)",
            [](ScanOptions& o, Value v) { o.profile = v; }},
           {"help", nullptr, "show this text", [](ScanOptions& o, Value) { o.help = true; }},
       }},
  };
  return table;
}

}  // namespace

ScanOptions ParseScanOptions(const std::vector<std::string>& args) {
  ScanOptions options;
  try {
    cli::ParseArguments(Options(), args, options);
  } catch (const cli::ArgumentError& error) {
    throw UsageError(cli::RefusalText(error));
  }
  // Comes before the port check so that "--help" alone is accepted. The slave list may still be
  // empty in this case.
  if (options.help) {
    return options;
  }
  // An empty PATH counts as no port at all.
  if (options.port.empty()) {
    throw UsageError("no port: give --port PATH");
  }
  // The struct leaves this list empty, unlike the other lists, so the default is set here, through
  // the same reader as a typed list.
  if (options.slaves.empty()) {
    options.slaves = Slaves("1-247");
  }
  return options;
}

// The order matters because the plan keeps it: bauds 9600,19200 with parities none,even and one
// stop bit give 9600 8N1, 9600 8E1, 19200 8N1, 19200 8E1. A list left empty would make the whole
// result empty.
std::vector<serial::LineFormat> LineFormats(const ScanOptions& options) {
  std::vector<serial::LineFormat> formats;
  for (const unsigned baud : options.bauds) {
    for (const serial::Parity parity : options.parities) {
      for (const unsigned stop_bits : options.stop_bits) {
        formats.push_back({baud, parity, stop_bits});
      }
    }
  }
  return formats;
}

std::string ScanUsage() {
  return "Usage: devhost scan --port PATH [OPTIONS]\n"
         "Finds the controllers that answer on a bus: one read of register 162 (engine\n"
         "state) per slave address and line setting, nothing ever written.\n\n" +
         cli::OptionHelp(Options()) +
         "\nExit status: 0 when a slave answered, 1 when none did, 2 for bad input\n"
         "(options, profile, a port that cannot be opened or fails).\n";
}

}  // namespace scan
