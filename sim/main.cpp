// igntc-sim: a Modbus RTU slave that plays the IGNTC controller (see README.md).
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/json_reader.h"
#include "cli/value_lists.h"
#include "default_scenario.h"
#include "io/standard_descriptors.h"
#include "io/stop_signals.h"
#include "json_input.h"
#include "options_parser.h"
#include "relay.h"
#include "serial/pseudo_terminal.h"
#include "serial/serial_port.h"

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

// Slave `index` of `count` plays its scenario file, or the built-in day offset
// by its share of the day so the slaves do not serve copies of one another.
ScenarioPlayer MakePlayer(const SlaveSettings& settings, std::size_t index, std::size_t count) {
  RegisterImage base;
  if (!settings.registers_file.empty()) {
    base = ParseRegisterImage(cli::ReadTextFile(settings.registers_file));
  }
  std::optional<Scenario> scenario;
  double offset = settings.time_offset.value_or(0.0);
  if (!settings.scenario_file.empty()) {
    scenario = ParseScenario(cli::ReadTextFile(settings.scenario_file));
  } else if (settings.registers_file.empty()) {
    scenario = ParseScenario(kDefaultScenarioJson);
    offset = settings.time_offset.value_or(scenario->period * static_cast<double>(index) /
                                           static_cast<double>(count));
  }
  return ScenarioPlayer(std::move(scenario), std::move(base), settings.time_scale, offset);
}

// The slaves --slave and --config name.
SimOptions Settle(const ParsedOptions& parsed) {
  SimOptions options = parsed.options;
  const std::string config_text = parsed.config.empty() ? "" : cli::ReadTextFile(parsed.config);
  try {
    options.slaves = ServedSlaves(parsed, config_text);
  } catch (const FormatError& error) {
    throw FormatError(parsed.config + ": " + error.what());
  }
  return options;
}

void Serve(const SimOptions& options) {
  // Blocked first, so a stop signal while the files are read still ends the
  // run at once, and before the relay starts its thread, which inherits the mask.
  serial::StopSignals stop("igntc-sim", {SIGINT, SIGTERM, SIGHUP, SIGQUIT}, serial::EndProcess);
  std::map<int, ScenarioPlayer> players;
  std::vector<long long> addresses;
  for (const auto& [address, settings] : options.slaves) {
    players.emplace(address, MakePlayer(settings, players.size(), options.slaves.size()));
    addresses.push_back(address);
  }
  // The files are read: what follows never waits, and the relay takes the signals.
  stop.TakeOver();
  const std::uint32_t seed = options.seed ? *options.seed : std::random_device{}();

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
  // The seed matters only to random faults: said only when some slave has them.
  const bool random_faults =
      std::any_of(options.slaves.begin(), options.slaves.end(), [](const auto& slave) {
        const FaultSettings& faults = slave.second.faults;
        return faults.drop_rate > 0 || faults.corrupt_rate > 0 || faults.noise_rate > 0;
      });
  if (random_faults) {
    std::fprintf(stderr, "igntc-sim: slave%s %s, seed %u\n", addresses.size() > 1 ? "s" : "",
                 cli::RangeText(addresses).c_str(), seed);
  }
  RunRelay(options, seed, port ? port->fd() : own.controller.get(), players, stop.fd());
}

}  // namespace

int main(int argc, char** argv) {
  cli::OpenStandardDescriptors();
  const ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "igntc-sim: %s (see --help)\n", parsed.error.c_str());
    return kExitUsage;
  }
  if (parsed.options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::printf("igntc-sim %s\n", IGNTC_VERSION);
    return 0;
  }
  if (parsed.options.print_default_scenario) {
    std::puts(kDefaultScenarioJson);
    return 0;
  }
  try {
    Serve(Settle(parsed));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "igntc-sim: %s\n", error.what());
    return kExitRuntimeError;
  }
  return 0;
}
