// igntc-sim: a Modbus RTU slave that plays the IGNTC controller (see README.md).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "default_scenario.h"
#include "json_reader.h"
#include "options_parser.h"
#include "pseudo_terminal.h"
#include "relay.h"
#include "serial_port.h"
#include "stop_signals.h"

namespace {

using namespace sim;

constexpr int kExitRuntimeError = 1;
constexpr int kExitUsage = 2;

// A symlink to the served terminal for the life of the run. It takes over
// an older link (a simulator that ended without removing its own) but no
// other file, and is removed at the end only while it is still ours: a later
// simulator may have taken it over.
class TerminalLink {
 public:
  TerminalLink(std::string link, std::string target)
      : link_(std::move(link)), target_(std::move(target)) {
    if (link_.empty()) {
      return;
    }
    struct stat status {};
    if (lstat(link_.c_str(), &status) == 0 && !S_ISLNK(status.st_mode)) {
      throw std::runtime_error(link_ + " exists and is not a symbolic link; not replaced");
    }
    // Made aside and renamed over the old link, so no other file is put in its place meanwhile.
    const std::string aside = link_ + ".new-" + std::to_string(getpid());
    if (symlink(target_.c_str(), aside.c_str()) != 0) {
      throw std::system_error(errno, std::generic_category(), aside);
    }
    if (rename(aside.c_str(), link_.c_str()) != 0) {
      const int error = errno;
      unlink(aside.c_str());
      throw std::system_error(error, std::generic_category(), link_);
    }
  }
  TerminalLink(const TerminalLink&) = delete;
  TerminalLink& operator=(const TerminalLink&) = delete;
  ~TerminalLink() {
    if (!link_.empty() && PointsAtTarget()) {
      unlink(link_.c_str());
    }
  }

 private:
  bool PointsAtTarget() const {
    char points_at[PATH_MAX];
    const ssize_t length = readlink(link_.c_str(), points_at, sizeof points_at);
    return length > 0 && target_ == std::string(points_at, static_cast<std::size_t>(length));
  }

  std::string link_;
  std::string target_;
};

ScenarioPlayer MakePlayer(const SimOptions& options) {
  RegisterImage base;
  if (!options.registers_file.empty()) {
    base = ParseRegisterImage(cli::ReadTextFile(options.registers_file));
  }
  std::optional<Scenario> scenario;
  if (!options.scenario_file.empty()) {
    scenario = ParseScenario(cli::ReadTextFile(options.scenario_file));
  } else if (options.registers_file.empty()) {
    scenario = ParseScenario(kDefaultScenarioJson);
  }
  return ScenarioPlayer(std::move(scenario), std::move(base), options.time_scale);
}

void Serve(const SimOptions& options) {
  // Blocked first, so a stop signal while the files are read still ends the
  // run cleanly, and before the relay starts its thread, which inherits the mask.
  const serial::FileDescriptor stop = serial::WatchStopSignals({SIGINT, SIGTERM, SIGHUP});
  ScenarioPlayer player = MakePlayer(options);
  const std::uint32_t seed = options.faults.seed ? *options.faults.seed : std::random_device{}();

  serial::PseudoTerminal own;
  std::optional<serial::Port> port;
  std::string served = options.port;
  if (options.port.empty()) {
    own = serial::OpenPseudoTerminal(options.line);
    served = own.terminal_path;
  } else {
    port.emplace(options.port, options.line);
  }
  const TerminalLink link(options.link, served);

  std::printf("igntc-sim: serving on %s\n", served.c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "igntc-sim: slave %d, seed %u\n", options.slave, seed);
  RunRelay(options, seed, port ? port->fd() : own.controller.get(), player, stop.get());
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "igntc-sim: %s (see --help)\n", parsed.error.c_str());
    return kExitUsage;
  }
  if (parsed.options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (parsed.options.print_default_scenario) {
    std::puts(kDefaultScenarioJson);
    return 0;
  }
  try {
    Serve(parsed.options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "igntc-sim: %s\n", error.what());
    return kExitRuntimeError;
  }
  return 0;
}
