/*
 * Turns the command line into a HistoryOptions by way of a table of options, and builds the help
 * text from the same table. cli::ParseArguments works from the table, whose handlers store values
 * or throw cli::BadValue; ParseHistoryOptions then settles what the options mean together.
 * Handlers look at one option at a time, so rules about combinations belong after the parsing,
 * where the order of the arguments no longer matters.
 */
#include "options.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "cli/numbers.h"
#include "cli/option_table.h"
#include "cli/value_lists.h"
#include "profile/installed_paths.h"
#include "reader.h"

namespace history {
namespace {

unsigned ParseDevice(const std::string& text) {
  // The upper bound is the largest 32-bit value, 4294967295, so that an accepted id fits the cast
  // below.
  const std::optional<long long> id =
      cli::WholeNumber(text, 0, std::numeric_limits<std::uint32_t>::max());
  if (!id) {
    throw cli::BadValue("a device id, a whole number, not '" + text + "'");
  }
  return static_cast<unsigned>(*id);
}

std::vector<std::string> ParseFields(const std::string& text) {
  std::optional<std::vector<std::string>> fields = cli::CommaItems(text);
  if (!fields) {
    throw cli::BadValue("a comma list of field names, not '" + text + "'");
  }
  // Moves the list out of the optional, which is done with, instead of copying it.
  return *std::move(fields);
}

// A bound of the range; empty is no time (and would read as no bound).
std::string ParseTimeText(const std::string& text) {
  if (text.empty()) {
    throw cli::BadValue("a time, not ''");
  }
  // Passed on as typed: nothing here checks that the text can be read as a time.
  return text;
}

// Both the parser and the help read this table, so an option added here reaches the two together.
// It is a static local, built on the first call and kept for later ones, which is why a reference
// can be returned.
const cli::OptionTable<HistoryOptions>& Options() {
  using Value = const std::string&;
  // A row holds the option's name without dashes, the name of its value or nullptr for a plain
  // switch, its help text and its handler. The last group has no heading.
  static const cli::OptionTable<HistoryOptions> table = {
      {"Output (without one: the devices with their records and time spans):",
       {
           {"csv", nullptr,
            "the records as CSV: a header line with units, one row each\n(RFC 4180)",
            [](HistoryOptions& o, Value) { o.csv = true; }},
           {"json", nullptr, "the records as JSON lines",
            [](HistoryOptions& o, Value) { o.json = true; }},
           {"alarms", nullptr,
            "alarm and status transitions, found by running the plug-in\n"
            "over the stored records (text; with --csv or --json in that\n"
            "format)",
            [](HistoryOptions& o, Value) { o.output = Output::kAlarms; }},
           {"plot", "FILE",
            "draw fields over time into FILE.png or FILE.svg, alarm\n"
            "periods shaded (needs gnuplot)",
            [](HistoryOptions& o, Value v) { o.plot = v; }},
       }},
      {"Records:",
       {
           {"device", "N", "the device (default: the only one the range holds)",
            [](HistoryOptions& o, Value v) { o.device = ParseDevice(v); }},
           {"since", "TIME", "from TIME on (default: the first record)",
            [](HistoryOptions& o, Value v) { o.since = ParseTimeText(v); }},
           {"until", "TIME", "up to TIME, included (default: the last record)",
            [](HistoryOptions& o, Value v) { o.until = ParseTimeText(v); }},
           {"fields", "LIST",
            "comma list of fields (see the history_columns table or the\n"
            "CSV header; an array element is alarm3_13). Default: every\n"
            "field for --csv and --json; the device's named values,\n"
            "battery and states for --plot",
            [](HistoryOptions& o, Value v) { o.fields = ParseFields(v); }},
       }},
      {"Replaying the plug-in:",
       {
           {"limits", "FILE",
            "the analog limits the live host had, as JSON\n"
            "{\"POINT\": {\"low\": L, \"high\": H}} (devhost's \"limits\")",
            [](HistoryOptions& o, Value v) { o.limits = v; }},
           {"settings", "FILE", "the settings the live host handed the device (JSON)",
            [](HistoryOptions& o, Value v) { o.settings = v; }},
           {"plugin", "PATH",
            "the plug-in (default: the one installed with\n"
            "igntc-history, named below); its profile beside it decodes\n"
            "the records",
            [](HistoryOptions& o, Value v) { o.plugin = v; }},
       }},
      {nullptr,
       {
           {"help", nullptr, "show this text", [](HistoryOptions& o, Value) { o.help = true; }},
           {"version", nullptr, "show the version",
            [](HistoryOptions& o, Value) { o.version = true; }},
       }},
  };
  return table;
}

}  // namespace

HistoryOptions ParseHistoryOptions(const std::vector<std::string>& args) {
  HistoryOptions options;
  std::vector<std::string> files;
  try {
    cli::ParseArguments(Options(), args, options, &files);
  } catch (const cli::ArgumentError& error) {
    // Callers then have one type to catch for bad input, whether the parser or a check below
    // refused it.
    throw InputError(cli::RefusalText(error));
  }
  // Comes before the checks on files and combinations, so --help works without a database.
  if (options.help || options.version) {
    return options;
  }
  // Past this test there is exactly one file. The message names the second one, which exists
  // whenever the list is neither empty nor of size 1.
  if (files.size() != 1) {
    throw InputError(files.empty() ? "name the history database"
                                   : "one history database, not '" + files[1] + "' too");
  }
  options.database = files[0];
  if (options.csv && options.json) {
    throw InputError("--csv and --json: give one");
  }
  // --csv alone turns the default device list into kRows; --alarms --csv keeps kAlarms, and csv
  // then just sets the format.
  if (options.output == Output::kDevices && (options.csv || options.json)) {
    options.output = Output::kRows;
  }
  // Looks for conflicts before output becomes kPlot, since that would hide an --alarms given as
  // well. The file's ending is not checked here but in Plot's constructor.
  if (!options.plot.empty()) {
    if (options.csv || options.json || options.output == Output::kAlarms) {
      throw InputError("--plot draws alone: drop --csv, --json and --alarms");
    }
    options.output = Output::kPlot;
  }
  // A plot has kPlot by now, so --fields passes for it as it does for rows.
  if (options.output == Output::kAlarms && !options.fields.empty()) {
    throw InputError("--fields picks the fields of records, not of alarms");
  }
  return options;
}

std::string HistoryUsage() {
  // The option rows come from the table and the plug-in path from DefaultPluginPath when the text
  // is asked for, so neither is written out here. The TIME forms and exit statuses are plain text
  // and must be kept in step with the code by hand.
  return "Usage: igntc-history [OPTIONS] DB\n"
         "Reads the history a devhost stored with --history: the devices and time spans\n"
         "it holds, the records decoded by the device profile, the alarms they raised,\n"
         "a plot.\n\n" +
         cli::OptionHelp(Options()) +
         "\nTIME: 2026-12-18, '2026-12-18 14:30[:05]', 14:30 (today; for --until, on the\n"
         "date --since names when it names one), -2h, -30min, -1d (before now), now,\n"
         "today, yesterday, @UNIX-SECONDS; local time.\n"
         "The file is opened read-only; a devhost may be writing it.\n"
         "Without --plugin: " +
         profile::DefaultPluginPath() +
         ".\n"
         "Exit status: 0 done, 1 failure (gnuplot), 2 bad input (option, file, device,\n"
         "field, empty range).\n";
}

}  // namespace history
