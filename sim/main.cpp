// igntc-sim: a Modbus RTU slave that plays the IGNTC controller (see README.md).
#include <unistd.h>

#include <cerrno>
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

// A symlink to the served terminal for the life of the run.
class TerminalLink {
 public:
  TerminalLink(std::string link, const std::string& target) : link_(std::move(link)) {
    if (link_.empty()) {
      return;
    }
    if (unlink(link_.c_str()) != 0 && errno != ENOENT) {
      throw std::system_error(errno, std::generic_category(), link_);
    }
    if (symlink(target.c_str(), link_.c_str()) != 0) {
      throw std::system_error(errno, std::generic_category(), link_);
    }
  }
  TerminalLink(const TerminalLink&) = delete;
  TerminalLink& operator=(const TerminalLink&) = delete;
  ~TerminalLink() {
    if (!link_.empty()) {
      unlink(link_.c_str());
    }
  }

 private:
  std::string link_;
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
  ScenarioPlayer player = MakePlayer(options);
  const std::uint32_t seed = options.faults.seed ? *options.faults.seed : std::random_device{}();
  // Blocked before the relay starts its thread, so that thread inherits the mask.
  const serial::FileDescriptor stop = serial::WatchStopSignals({SIGINT, SIGTERM, SIGHUP});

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
  if (options.faults.drop_rate > 0 || options.faults.corrupt_rate > 0 ||
      options.faults.noise_rate > 0) {
    std::fprintf(stderr, "igntc-sim: slave %d, seed %u\n", options.slave, seed);
  }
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
  if (parsed.options.version) {
    std::printf("igntc-sim %s\n", IGNTC_VERSION);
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
