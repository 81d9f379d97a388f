#include <unistd.h>
#include <ext/stdio_filebuf.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "console_sink.h"
#include "event_filter.h"
#include "history_store.h"
#include "json_lines_sink.h"
#include "options.h"
#include "runner.h"
#include "scan_main.h"
#include "simulator_child.h"

namespace {

// The plug-in writes its diagnostic lines to standard output; the host keeps
// standard output for its own view and events and sends those lines to
// standard error instead.
std::FILE* TakeStandardOutput() {
  std::cout.flush();
  std::fflush(stdout);
  const int ours = dup(STDOUT_FILENO);
  if (ours < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    return stdout;
  }
  return fdopen(ours, "w");
}

int Fail(const std::string& message, int status) {
  std::fprintf(stderr, "devhost: %s\n", message.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "scan") {
    return scan::Main(std::vector<std::string>(argv + 2, argv + argc));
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
    std::unique_ptr<SimulatorChild> simulator;
    if (options.simulate) {
      simulator = std::make_unique<SimulatorChild>();
      options.devices[0].port = simulator->Port();
    }
    Runner runner(options);
    std::unique_ptr<services::HistoryStore> history;
    if (!options.history.empty()) {
      history = std::make_unique<services::HistoryStore>(services::HistoryOptions{options.history});
    }
    std::FILE* out = TakeStandardOutput();
    __gnu_cxx::stdio_filebuf<char> out_buffer(out, std::ios::out);
    std::ostream out_stream(&out_buffer);
    std::unique_ptr<services::EventSink> events;
    if (!options.events.empty()) {
      events = options.events == "-" ? std::make_unique<services::JsonLinesSink>(out_stream)
                                     : std::make_unique<services::JsonLinesSink>(options.events);
    } else {
      events = std::make_unique<ConsoleSink>(out, [&runner](unsigned device) {
        return ConsoleSink::DeviceState{runner.ActiveAlarms(device), runner.Counters(device),
                                        runner.Profile(device)};
      });
    }
    try {
      if (!options.event_kinds.empty()) {
        events = std::make_unique<EventFilter>(std::move(events), options.event_kinds);
      }
      return runner.Run(*events, history.get());
    } catch (const std::exception& error) {
      return Fail(error.what(), 1);
    }
  } catch (const std::exception& error) {
    return Fail(error.what(), 2);
  }
}
