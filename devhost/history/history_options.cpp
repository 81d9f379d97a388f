/*
 * Turns the command-line arguments into a HistoryOptions and holds the help text. One pass over
 * the arguments separates file names from options and stores the values, with ParseDevice and
 * CommaList checking the two that have a form of their own. Checks on combinations wait until the
 * pass is over, so the order in which options are typed does not matter to them. Times and paths
 * are stored as typed, and what is refused leaves as an InputError.
 */
#include "history_options.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "history_reader.h"

namespace history {
namespace {

// strtoull alone is too lenient: it wraps "-1" round to a huge number and stops quietly at the
// first character that is no digit. The tests on the sign, the stopping place and the range catch
// these, so "12x" and "4294967296" are refused while "4294967295" passes.
unsigned ParseDevice(const std::string& text) {
  char* end = nullptr;
  // strtoull reports overflow through errno but does not reset it on success, so an older ERANGE
  // has to be cleared first.
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || text[0] == '-' || text[0] == '+' || *end != '\0' || errno == ERANGE ||
      value > std::numeric_limits<std::uint32_t>::max()) {
    throw InputError("--device wants a device id, a whole number, not '" + text + "'");
  }
  return static_cast<unsigned>(value);
}

std::vector<std::string> CommaList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    // After the last comma the length is far too large and substr cuts it at the end of the text:
    // "a,b" gives one character from 0, then the rest from 2.
    const std::string item = text.substr(from, comma - from);
    // Catches an empty text, a doubled comma and a comma at either end: after "a," from is 2, the
    // text's size, where substr gives an empty string.
    if (item.empty()) {
      throw InputError("--fields wants a comma list of field names, not '" + text + "'");
    }
    items.push_back(item);
    if (comma == std::string::npos) {
      return items;
    }
    from = comma + 1;
  }
}

}  // namespace

HistoryOptions ParseHistoryOptions(const std::vector<std::string>& args) {
  HistoryOptions options;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    if (flag.rfind("--", 0) != 0 || flag == "--") {
      // A bare -- makes the argument after it a file name even if that begins with --. An argument
      // with a single dash also counts as a file name.
      files.push_back(flag == "--" && i + 1 < args.size() ? args[++i] : flag);
      continue;
    }
    std::string value;
    bool has_value = false;
    if (const std::size_t equals = flag.find('='); equals != std::string::npos) {
      value = flag.substr(equals + 1);
      flag.erase(equals);
      has_value = true;
    }
    const auto take = [&]() {
      // Tests has_value, not whether value is empty: --settings= already has its value and must
      // not swallow the next argument. Moving i on keeps the loop from reading a taken argument
      // again.
      if (!has_value) {
        if (i + 1 >= args.size()) {
          throw InputError(flag + " needs a value");
        }
        value = args[++i];
      }
      return value;
    };
    const auto set = [&](bool& option) {
      if (has_value) {
        throw InputError(flag + " takes no value");
      }
      option = true;
    };
    bool alarms = false;
    if (flag == "--help") {
      set(options.help);
    } else if (flag == "--version") {
      set(options.version);
    } else if (flag == "--csv") {
      set(options.csv);
    } else if (flag == "--json") {
      set(options.json);
    } else if (flag == "--alarms") {
      set(alarms);
      options.output = Output::kAlarms;
    } else if (flag == "--device") {
      options.device = ParseDevice(take());
    } else if (flag == "--since") {
      options.since = take();
    } else if (flag == "--until") {
      options.until = take();
    } else if (flag == "--fields") {
      options.fields = CommaList(take());
    } else if (flag == "--plot") {
      options.plot = take();
    } else if (flag == "--plugin") {
      options.plugin = take();
    } else if (flag == "--settings") {
      options.settings = take();
    } else if (flag == "--limits") {
      options.limits = take();
    } else {
      throw InputError("unknown option " + flag);
    }
  }
  // Leaves before the checks below, so help and version need no database; a bad option on the same
  // line has already been refused.
  if (options.help || options.version) {
    return options;
  }
  if (files.size() != 1) {
    throw InputError(files.empty() ? "name the history database"
                                   : "one history database, not '" + files[1] + "' too");
  }
  options.database = files[0];
  if (options.csv && options.json) {
    throw InputError("--csv and --json: give one");
  }
  // kDevices here means that no output option was given, so a format alone asks for records. With
  // --alarms the output stays kAlarms.
  if (options.output == Output::kDevices && (options.csv || options.json)) {
    options.output = Output::kRows;
  }
  if (!options.plot.empty()) {
    if (options.csv || options.json || options.output == Output::kAlarms) {
      throw InputError("--plot draws alone: drop --csv, --json and --alarms");
    }
    options.output = Output::kPlot;
  }
  if (options.output == Output::kAlarms && !options.fields.empty()) {
    throw InputError("--fields picks the fields of records, not of alarms");
  }
  return options;
}

std::string HistoryUsage() {
  // In this raw string line breaks and quotes print as they stand; a closing parenthesis directly
  // followed by a double quote would end it.
  return R"(Usage: igntc-history [OPTIONS] DB
Reads the history a devhost stored with --history: the devices and time spans
it holds, the records decoded by the device profile, the alarms they raised,
a plot.

  (no output option)  list the devices with their records and time spans
  --csv               the records as CSV: a header line with units, one row
                      each (RFC 4180)
  --json              the records as JSON lines
  --alarms            alarm and status transitions, found by running the
                      plug-in over the stored records (text; with --csv or
                      --json in that format)
  --plot FILE         draw fields over time into FILE.png or FILE.svg, alarm
                      periods shaded (needs gnuplot)

  --device N          the device (default: the only one the range holds)
  --since TIME        from TIME on; --until TIME: up to TIME, both included.
                      TIME: 2026-12-18, '2026-12-18 14:30[:05]', 14:30 (today),
                      -2h, -30min, -1d (before now), now, today, yesterday,
                      @UNIX-SECONDS; local time
  --fields LIST       comma list of fields (see the history_columns table or
                      the CSV header; an array element is alarm3_13). Default:
                      every field for --csv and --json; the device's named
                      values and battery for --plot
  --limits FILE       the analog limits the live host had, as JSON
                      {"POINT": {"low": L, "high": H}} (devhost's "limits")
  --settings FILE     the settings the live host handed the device (JSON)
  --plugin PATH       the plug-in (default: lib/libigntc.so beside bin/); its
                      profile beside it decodes the records
  --help, --version

Times are local. The file is opened read-only; a devhost may be writing it.
Exit status: 0 done, 1 failure (gnuplot), 2 bad input (option, file, device,
field, empty range).
)";
}

}  // namespace history
