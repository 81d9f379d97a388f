#pragma once

#include <optional>
#include <string>
#include <vector>

namespace history {

enum class Output { kDevices, kRows, kAlarms, kPlot };

struct HistoryOptions {
  std::string database;
  Output output = Output::kDevices;
  bool csv = false;
  bool json = false;
  std::optional<unsigned> device;   // none: the only device the range holds
  std::string since;                // empty: from the first record
  std::string until;                // empty: to the last
  std::vector<std::string> fields;  // empty: the default of the output
  std::string plot;                 // PNG or SVG file; empty: none
  std::string plugin;               // empty: the plug-in beside the program
  std::string settings;             // JSON file handed to the device's InitSetting
  std::string limits;               // JSON file of the analog limits the live host had
  bool help = false;
  bool version = false;
};

// Parses the command line; throws InputError with a one-line message.
HistoryOptions ParseHistoryOptions(const std::vector<std::string>& args);

std::string HistoryUsage();

}  // namespace history
