#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosting/device_driver.h"
#include "hosting/device_profiles.h"
#include "hosting/history_queue.h"
#include "hosting/line.h"
#include "hosting/plugin_library.h"
#include "options.h"
#include "poll_loop.h"
#include "services/events.h"
#include "services/history_store.h"
#include "services/publish_store.h"

namespace runner {

// The host process: loads the plug-in, creates one device per configured unit
// and drives every line from one event loop.
class Runner {
 public:
  // Loads the plug-in, creates the devices and opens the ports; throws
  // UsageError on bad input. options.plugin names the plug-in. profiles,
  // events and history belong to the caller and outlive the runner; history
  // may be null. The runner assigns each device its profile.
  // loop takes the stop signals from before the runner is made, so one that
  // arrives while it loads still stops it; it outlives the runner too.
  Runner(RunnerOptions options, hosting::DeviceProfiles& profiles, services::EventSink& events,
         services::HistoryStore* history, PollLoop& loop);
  ~Runner();

  // A descriptor the loop watches beside the lines, from the next wait on.
  void Watch(PollLoop::Watch watch) { watches_.push_back(std::move(watch)); }

  // Configures the devices, then polls until every device completed the rounds
  // asked for, or a stop signal. Returns the exit status.
  int Run();

 private:
  hosting::Line& LineFor(const DeviceConfig& config);
  bool Done() const;
  // Stores what history waits, then the status.
  int Stop(int status);

  // The order of the members is the order of their lives: each is made after
  // and goes before those it uses. The devices come last: their code is the
  // plug-in's, so they go before the library is closed, and they write to the
  // shared services and are attached to the lines, which they must not outlive.
  RunnerOptions options_;
  hosting::DeviceProfiles& profiles_;
  hosting::PluginLibrary plugin_;  // before the devices it makes
  services::PublishStore published_;
  services::HistoryStore* history_store_;
  std::unique_ptr<hosting::HistoryQueue> history_;  // before shared_, which points at it
  hosting::HostServices::Shared shared_;            // what every device's services write to
  std::map<std::string, std::unique_ptr<hosting::Line>> lines_;
  std::map<std::string, std::string> closed_at_start_;  // port path to why it did not open
  PollLoop& loop_;
  std::vector<PollLoop::Watch> watches_;  // besides the lines
  std::vector<std::unique_ptr<hosting::DeviceDriver>> devices_;
};

}  // namespace runner
