#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console_sink.h"
#include "distinct_files.h"
#include "event_filter.h"
#include "history_store.h"
#include "json_lines_sink.h"
#include "options.h"
#include "output_file.h"
#include "poll_loop.h"
#include "runner.h"
#include "simulator_child.h"

namespace {

// The plug-in writes its diagnostic lines to standard output; the host keeps
// standard output for its own view and events and sends those lines to
// standard error instead.
services::OutputFile TakeStandardOutput() {
  std::cout.flush();
  std::fflush(stdout);
  const int ours = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  const bool moved = ours >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0;
  return services::OutputFile(moved ? ours : STDOUT_FILENO, "standard output");
}

// Every file written must be no other file of the run.
void CheckOutputs(const RunnerOptions& options, const services::OutputFile& out) {
  const bool to_file = !options.events.empty() && options.events != "-";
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

int Fail(const std::string& message, int status) {
  std::fprintf(stderr, "devhost: %s\n", message.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Stop signals wait for the loop from the first moment, whatever takes
  // time before it runs (the simulator, the plug-in); a closed output is an
  // error of its write, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::optional<runner::PollLoop> loop;
  try {
    loop.emplace();
  } catch (const std::exception& error) {
    return Fail(error.what(), 1);
  }
  RunnerOptions options;
  try {
    options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    return Fail(std::string(error.what()) + " (see devhost --help)", 2);
  }
  if (options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  try {
    std::unique_ptr<runner::SimulatorChild> simulator;
    if (options.simulate) {
      simulator = std::make_unique<runner::SimulatorChild>();
      options.devices[0].port = simulator->Port();
    }
    if (options.plugin.empty()) {
      options.plugin = runner::DefaultPluginPath();
    }
    runner::DeviceProfiles profiles(options.plugin);
    services::OutputFile standard_output = TakeStandardOutput();
    std::unique_ptr<services::OutputFile> events_file;
    if (!options.events.empty() && options.events != "-") {
      events_file = std::make_unique<services::OutputFile>(options.events);
    }
    services::OutputFile& out = events_file ? *events_file : standard_output;
    CheckOutputs(options, out);
    if (events_file) {
      events_file->Empty();
    }
    std::unique_ptr<services::EventSink> events;
    if (options.events.empty()) {
      events = std::make_unique<runner::ConsoleSink>(out, profiles);
    } else {
      events = std::make_unique<services::JsonLinesSink>(out);
    }
    if (!options.event_kinds.empty()) {
      events = std::make_unique<runner::EventFilter>(std::move(events), options.event_kinds);
    }
    std::unique_ptr<services::HistoryStore> history;
    if (!options.history.empty()) {
      history = std::make_unique<services::HistoryStore>(services::HistoryOptions{options.history});
    }
    runner::Runner runner(std::move(options), profiles, *events, history.get(), *loop);
    try {
      return runner.Run();
    } catch (const std::exception& error) {
      return Fail(error.what(), 1);
    }
  } catch (const std::exception& error) {
    return Fail(error.what(), 2);
  }
}
