#pragma once

#include <map>
#include <string>
#include <vector>

#include "options.h"

namespace sim {

// The options of a command line, or why it is wrong (one line). The slaves
// served are settled by ServedSlaves, which may read the --config file.
struct ParsedOptions {
  SimOptions options;       // everything but `slaves`
  std::vector<int> listed;  // --slave's addresses; empty: not given
  SlaveSettings defaults;   // the per-slave flags, for every slave
  std::string config;       // --config FILE; empty: none
  std::string error;        // empty: the line is good
};

// Reads the arguments after the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// Every slave served: those of --slave and those the config text names (empty
// text: no config; neither: slave 1), each with the command line's per-slave
// settings overridden by its config entry. Throws FormatError.
std::map<int, SlaveSettings> ServedSlaves(const ParsedOptions& parsed,
                                          const std::string& config_text);

// The --help text: usage and every flag.
std::string HelpText();

}  // namespace sim
