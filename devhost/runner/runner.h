#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosting/device_driver.h"
#include "hosting/device_profiles.h"
#include "hosting/history_queue.h"
#include "hosting/line.h"
#include "hosting/plugin_library.h"
#include "io/open_id.h"
#include "options.h"
#include "poll_loop.h"
#include "reload_plan.h"
#include "services/events.h"
#include "services/history_claim.h"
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
  // arrives while it loads still stops it; it outlives the runner too. claim
  // holds the history file's device ids (null without history); a reload
  // claims the ids it adds and lets go those it removes.
  Runner(RunnerOptions options, hosting::DeviceProfiles& profiles, services::EventSink& events,
         services::HistoryStore* history, services::HistoryClaim* claim, PollLoop& loop);
  ~Runner();

  // A descriptor the loop watches beside the lines, from the next wait on,
  // open as long as the runner runs.
  void Watch(int fd, std::function<void(PollLoop::Clock::time_point now, bool hung_up)> on_ready) {
    watches_.push_back({fd, serial::NewOpenId(), std::move(on_ready)});
  }

  // Configures the devices, then polls until every device completed the rounds
  // asked for, or a stop signal; SIGHUP reloads. Returns the exit status.
  int Run();

 private:
  // A device made and checked, not yet started.
  struct Prepared {
    DeviceConfig config;
    std::unique_ptr<SMDSPDevice> device;
    const profile::DeviceProfile* profile;
  };
  // Makes the plug-in's device for config and checks config against its
  // profile; throws UsageError.
  Prepared Prepare(DeviceConfig config);
  // Drives the device on its line; configure: hands it its settings now (a
  // reload; at start Run does).
  void Start(Prepared prepared, bool configure);
  // A line for config's port, opened; one that cannot open now is kept in
  // open_later_. Throws UsageError for a path that can never be a port.
  std::unique_ptr<hosting::Line> OpenLine(const DeviceConfig& config);
  // The line of config's port, made if there is none.
  hosting::Line& LineFor(const DeviceConfig& config);
  // The lines that could not open when made tell their devices and retry.
  void OpenLater();
  // Reads the config again and applies it (see ReloadPlan); a config that
  // does not parse or check is refused and changes nothing.
  void Reload();
  // What Reload applies once the new config checked.
  void Apply(const ReloadPlan& plan, std::vector<Prepared> prepared,
             std::map<std::string, std::unique_ptr<hosting::Line>> new_lines);
  void StopDevice(unsigned device_id, bool retire);
  // Makes line_list_ lines_'s again, after lines_ changed.
  void ListLines();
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
  std::vector<hosting::Line*> line_list_;          // lines_'s, for the loop's passes (ListLines)
  std::map<std::string, std::string> open_later_;  // port path to why it did not open
  services::HistoryClaim* claim_;
  unsigned device_baud_ = 0;                         // a device's own, for baud 0
  std::map<unsigned, ConfiguredDevice> configured_;  // by device id, as reloads compare
  PollLoop& loop_;
  std::vector<PollLoop::Watch> watches_;  // besides the lines
  std::vector<PollLoop::Watch> waiting_;  // of the pass under way: watches_ and the lines
  std::vector<std::unique_ptr<hosting::DeviceDriver>> devices_;
};

}  // namespace runner
