/*
 * Takes the program from command line to exit status: it parses the options, answers --help or
 * --version, and otherwise checks and opens the database and lets RunCommand write to standard
 * output. Caught errors end in Fail, with status 2 for bad input and 1 for other failures.
 */
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "cli/regular_file.h"
#include "io/standard_descriptors.h"
#include "options.h"
#include "reader.h"

namespace {

// Each line of the message on standard error after the program's name.
int Fail(const std::string& message, int status) {
  // Sends out what is still buffered, so that the message follows it on a shared terminal.
  std::cout.flush();
  std::istringstream lines(message);
  for (std::string line; std::getline(lines, line);) {
    std::fprintf(stderr, "igntc-history: %s\n", line.c_str());
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  cli::OpenStandardDescriptors();
  std::ios::sync_with_stdio(false);
  history::HistoryOptions options;
  try {
    options = history::ParseHistoryOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const history::InputError& error) {
    return Fail(std::string(error.what()) + " (see igntc-history --help)", 2);
  }
  if (options.help) {
    std::cout << history::HistoryUsage();
    return 0;
  }
  if (options.version) {
    std::cout << "igntc-history " IGNTC_VERSION "\n";
    return 0;
  }
  try {
    try {
      cli::CheckRegularFile(options.database);
    } catch (const cli::FileRefused& refused) {
      // Recast as InputError so that a refused file exits with 2, not 1.
      throw history::InputError(refused.what());
    }
    history::HistoryReader reader(options.database);
    history::RunCommand(options, reader, std::cout);
    // A write error such as a full disk may show only at the flush, so the stream is tested after
    // it.
    std::cout.flush();
    return std::cout ? 0 : Fail("cannot write standard output", 1);
  } catch (const history::InputError& error) {
    return Fail(error.what(), 2);
  } catch (const std::exception& error) {
    return Fail(error.what(), 1);
  }
}
