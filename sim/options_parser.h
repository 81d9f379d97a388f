#pragma once

#include <string>
#include <vector>

#include "sim_options.h"

namespace sim {

// The options of a command line, or why it is wrong (one line).
struct ParsedOptions {
  SimOptions options;
  std::string error;  // empty: the line is good
};

// Reads the arguments after the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// The --help text: usage and every flag.
std::string HelpText();

}  // namespace sim
