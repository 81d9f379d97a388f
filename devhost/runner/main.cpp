/*
 * Reads the options, builds the chain of event sinks and runs the polling loop until it returns a
 * status. Events go first to the local view or JSON output, then to the broker and the status
 * server when these are configured. Later objects hold references to earlier ones, so the order of
 * declaration in main is also what keeps them valid while everything is torn down. Errors in the
 * options or the set-up end with status 2, errors while running or in making the loop with 1.
 */
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/regular_file.h"
#include "distinct_files.h"
#include "io/standard_descriptors.h"
#include "io/terminal_size.h"
#include "options.h"
#include "poll_loop.h"
#include "profile/installed_paths.h"
#include "runner.h"
#include "scan/main.h"
#include "services/event_filter.h"
#include "services/event_tee.h"
#include "services/history_claim.h"
#include "services/history_store.h"
#include "services/json_lines_sink.h"
#include "services/output_file.h"
#include "simulator_child.h"
#include "status_web.h"
#include "upstream.h"
#include "view/console_sink.h"
#include "view/printable_text.h"

namespace {

using runner::DeviceConfig;
using runner::RunnerOptions;
using runner::UsageError;

// The plug-in writes its diagnostic lines to standard output; the host keeps
// standard output for its own view and events and sends those lines to
// plugin_log instead (-1: nowhere).
services::OutputFile TakeStandardOutput(int plugin_log) {
  // Text still buffered has to leave before descriptor 1 changes, or it would end up in the
  // plug-in's log.
  std::cout.flush();
  std::fflush(stdout);
  // Takes the lowest free descriptor for the host's copy; close-on-exec keeps it out of programs
  // started later.
  const int ours = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  const int sink = plugin_log >= 0 ? plugin_log : open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bool moved = ours >= 0 && sink >= 0 && dup2(sink, STDOUT_FILENO) >= 0;
  // After dup2 descriptor 1 holds the log open by itself, so this one can go; standard error is
  // spared because the host still writes to it.
  if (sink >= 0 && sink != STDERR_FILENO) {
    close(sink);
  }
  // If any step failed, the host writes to descriptor 1 as it is and gives up its copy.
  if (!moved && ours >= 0) {
    close(ours);
  }
  return services::OutputFile(moved ? ours : STDOUT_FILENO, "standard output");
}

// Every file written must be no other file of the run.
void CheckOutputs(const RunnerOptions& options, const services::OutputFile& out) {
  // "-" asks for events on standard output, so it names no file.
  const bool to_file = !options.events.empty() && options.events != "-";
  // The output is already open and is known by its descriptor; the path here serves the message
  // only.
  std::vector<runner::RunFile> files{
      {to_file ? "--events" : "standard output", to_file ? options.events : "", true, out.fd()}};
  if (!options.history.empty()) {
    files.push_back({"--history", options.history, true});
  }
  for (const std::string& input : options.inputs) {
    files.push_back({"input file", input, false});
  }
  runner::CheckDistinctFiles(files);
}

// Where the plug-in's lines go: the file asked for, else standard error,
// except on the status screen, which they would tear (-1: nowhere).
int PluginLog(const RunnerOptions& options, view::ViewMode mode) {
  if (!options.plugin_log.empty()) {
    try {
      return cli::OpenLogFile(options.plugin_log);
    } catch (const cli::FileRefused& refused) {
      throw UsageError("cannot open plug-in log " + options.plugin_log + ": " + refused.detail());
    }
  }
  // With events chosen there is no status screen to protect, so the plug-in's lines may go to
  // standard error even on a terminal.
  const bool screen = options.events.empty() && mode == view::ViewMode::kScreen;
  return screen ? -1 : STDERR_FILENO;
}

// Has to run before TakeStandardOutput: isatty looks at descriptor 1, which afterwards leads to
// the plug-in's log.
view::ViewMode ViewModeOf(const RunnerOptions& options) {
  if (options.view.empty()) {
    return isatty(STDOUT_FILENO) != 0 ? view::ViewMode::kScreen : view::ViewMode::kLog;
  }
  return options.view == "screen" ? view::ViewMode::kScreen : view::ViewMode::kLog;
}

const char* ParityName(serial::Parity parity) {
  switch (parity) {
    case serial::Parity::kEven:
      return "even";
    case serial::Parity::kOdd:
      return "odd";
    case serial::Parity::kNone:
      break;
  }
  return "none";
}

// The simulator serves the line and slave the device is configured with.
std::vector<std::string> SimulatorArgs(const RunnerOptions& options) {
  // Needs at least one device, and serves the first.
  const DeviceConfig& device = options.devices.front();
  std::vector<std::string> args{"--slave",     std::to_string(device.slave),
                                "--parity",    ParityName(device.format.parity),
                                "--stop-bits", std::to_string(device.format.stop_bits)};
  // A baud rate of 0 means none is set, so the simulator is not given one.
  if (device.format.baud != 0) {
    args.insert(args.end(), {"--baud", std::to_string(device.format.baud)});
  }
  args.insert(args.end(), options.sim_args.begin(), options.sim_args.end());
  return args;
}

// How the view names each device: by its name, or "device 4", with its place.
std::map<unsigned, view::DeviceName> ViewNames(const RunnerOptions& options) {
  std::map<unsigned, view::DeviceName> names;
  for (const DeviceConfig& device : options.devices) {
    const std::string id = "device " + std::to_string(device.device_id);
    const std::string place = device.port + " slave " + std::to_string(device.slave);
    names[device.device_id] =
        device.name.empty()
            ? view::DeviceName{id, id + " (" + place + ")"}
            : view::DeviceName{device.name, device.name + " (" + id + ", " + place + ")"};
  }
  return names;
}

// The names the config gives, by device id.
std::map<unsigned, std::string> GivenNames(const RunnerOptions& options) {
  std::map<unsigned, std::string> names;
  for (const DeviceConfig& device : options.devices) {
    if (!device.name.empty()) {
      names[device.device_id] = device.name;
    }
  }
  return names;
}

// What an event's JSON tells beside the event: its profile's words, the device's name.
services::EventDetails EventDetailsOf(const RunnerOptions& options,
                                      const hosting::DeviceProfiles& profiles) {
  // The function keeps a reference to profiles, which must therefore outlive every sink given
  // these details.
  return {[&profiles](unsigned device) { return profiles.ForDevice(device); }, GivenNames(options)};
}

// Messages can quote paths and arguments, so they pass through Printable before reaching the
// terminal. Returns the status so that callers can end with it in one statement.
int Fail(const std::string& message, int status) {
  std::fprintf(stderr, "devhost: %s\n", view::Printable(message).c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before anything else opens a file: the system hands out the lowest free number, so a file
  // opened while 0, 1 or 2 was closed would become a standard stream.
  cli::OpenStandardDescriptors();
  // scan has its own options and takes the arguments after its name; none of the set-up below
  // applies to it.
  if (argc > 1 && std::string(argv[1]) == "scan") {
    return scan::Main(std::vector<std::string>(argv + 2, argv + argc));
  }
  // Stop signals wait for the loop from the first moment, whatever takes
  // time before it runs (the simulator, the plug-in); a closed output is an
  // error of its write, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Declared outside the try below, so the loop outlives the runner and all else built there.
  std::optional<runner::PollLoop> loop;
  try {
    loop.emplace();
  } catch (const std::exception& error) {
    return Fail(error.what(), 1);
  }
  RunnerOptions options;
  try {
    options = runner::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    return Fail(std::string(error.what()) + " (see devhost --help)", 2);
  }
  if (options.help) {
    std::fputs(runner::UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("devhost %s\n", IGNTC_VERSION);
    return 0;
  }
  try {
    // Declared first, so the simulator is the last thing here to be destroyed, after the runner
    // that polls it.
    std::unique_ptr<runner::SimulatorChild> simulator;
    if (options.simulate) {
      simulator = std::make_unique<runner::SimulatorChild>(SimulatorArgs(options));
      // The simulator's port replaces the configured one before the names and the runner read it.
      options.devices[0].port = simulator->Port();
    }
    if (options.plugin.empty()) {
      options.plugin = profile::DefaultPluginPath();
    }
    hosting::DeviceProfiles profiles(options.plugin);
    const view::ViewMode mode = ViewModeOf(options);
    services::OutputFile standard_output = TakeStandardOutput(PluginLog(options, mode));
    std::unique_ptr<services::OutputFile> events_file;
    if (!options.events.empty() && options.events != "-") {
      events_file = std::make_unique<services::OutputFile>(options.events);
    }
    services::OutputFile& out = events_file ? *events_file : standard_output;
    CheckOutputs(options, out);
    std::unique_ptr<services::EventSink> events;
    // Does not own the sink: events keeps it alive, also when an EventFilter is wrapped around it.
    view::ConsoleSink* screen = nullptr;
    // Before the broker's thread starts, so that it leaves SIGWINCH to the loop.
    std::optional<serial::WindowChanges> window_changes;
    if (options.events.empty()) {
      // Asks anew at each call, so a resized terminal is seen; the default size stands in where
      // none can be read.
      const auto size = [fd = out.fd()] {
        return serial::TerminalSizeOf(fd).value_or(serial::TerminalSize{});
      };
      auto console =
          std::make_unique<view::ConsoleSink>(out, profiles, ViewNames(options), mode, size);
      if (mode == view::ViewMode::kScreen) {
        screen = console.get();
        window_changes.emplace();
      }
      events = std::move(console);
    } else {
      events = std::make_unique<services::JsonLinesSink>(out, EventDetailsOf(options, profiles));
    }
    // Wraps the local output alone; the sinks added further down are not behind the filter.
    if (!options.event_kinds.empty()) {
      events = std::make_unique<services::EventFilter>(std::move(events), options.event_kinds);
    }
    std::unique_ptr<services::HistoryStore> history;
    std::optional<services::HistoryClaim> history_claim;
    if (!options.history.empty()) {
      history = std::make_unique<services::HistoryStore>(services::HistoryOptions{options.history});
      std::vector<unsigned> device_ids;
      for (const DeviceConfig& device : options.devices) {
        device_ids.push_back(device.device_id);
      }
      history_claim.emplace(options.history, device_ids);
    }
    // The broker gets every event, whatever --event-kinds shows.
    const std::unique_ptr<mqtt::UpstreamSink> upstream =
        runner::MakeUpstream(options.mqtt, profiles, GivenNames(options));
    // Each tee holds references to the sinks before it, so it is declared after them and goes
    // first.
    std::unique_ptr<services::EventSink> tee;
    if (upstream) {
      tee = std::make_unique<services::EventTee>(*events, *upstream);
    }
    services::EventSink& to_broker = tee ? *tee : *events;
    // The status server, too, gets every event.
    const std::unique_ptr<runner::StatusWeb> status_web =
        runner::MakeStatusWeb(options.http, profiles, EventDetailsOf(options, profiles),
                              IGNTC_VERSION, !options.history.empty());
    std::unique_ptr<services::EventSink> web_tee;
    if (status_web) {
      web_tee = std::make_unique<services::EventTee>(to_broker, status_web->Sink());
      std::fprintf(stderr, "devhost: status page at %s\n", status_web->Url().c_str());
    }
    services::EventSink& all = web_tee ? *web_tee : to_broker;
    // options is moved away here, so whatever needs it has to be built above this line.
    runner::Runner runner(std::move(options), profiles, all, history.get(),
                          history_claim ? &*history_claim : nullptr, *loop);
    if (upstream) {
      // Reports are taken up on the loop and go to every sink, the broker's included.
      runner.Watch(upstream->ReportFd(), [&upstream, &all](auto /*now*/, bool /*hung_up*/) {
        upstream->DeliverReports(all);
      });
    }
    if (window_changes) {
      runner.Watch(window_changes->fd(), [&window_changes, screen](auto /*now*/, bool /*hung_up*/) {
        // The pending change is taken before the redraw, so one that arrives during it wakes the
        // loop again.
        window_changes->Take();
        screen->Resized();
      });
    }
    // This inner try separates errors of the run, with status 1, from those of the set-up, with 2.
    try {
      const int status = runner.Run();
      if (upstream) {
        // Given *events, not all, so what is reported while stopping reaches the local output and
        // not the broker or the status server.
        upstream->Stop(*events);
      }
      return status;
    } catch (const std::exception& error) {
      return Fail(error.what(), 1);
    }
  } catch (const std::exception& error) {
    return Fail(error.what(), 2);
  }
}
