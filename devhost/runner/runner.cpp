/*
 * Owns the devices and the serial lines they share, and drives both from one thread. The
 * constructor prepares and attaches the devices, and Run then configures them and loops: timers
 * first, then the nearest deadline and the descriptors to watch, then one wait. A SIGHUP leads to
 * Reload, which first prepares everything the new config needs and only then lets Apply stop and
 * start devices, so a refused config leaves the running ones as they were. lines_ owns the lines,
 * and line_list_ has to be listed again whenever lines_ changes.
 */
#include "runner.h"

#include "line_maker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

namespace runner {
namespace {

// A plug-in that does not load is reported as refused input, like a bad option.
hosting::PluginLibrary LoadPlugin(const std::string& path) {
  try {
    return hosting::PluginLibrary(path);
  } catch (const std::runtime_error& error) {
    throw UsageError(error.what());
  }
}

// A host knows a device type only from its profile: one missing or bad is bad input.
const profile::DeviceProfile& ProfileOf(hosting::DeviceProfiles& profiles,
                                        const std::string& device_type) {
  try {
    return profiles.ForType(device_type);
  } catch (const profile::ProfileError& error) {
    throw UsageError(error.what());
  }
}

// A path that does not exist gives false, since the adapter may still turn up. stat follows links,
// so a link to a directory or a regular file gives true.
bool CanNeverBePort(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode));
}

// Limits of a point the device never reports would never fire.
void CheckLimits(const DeviceConfig& config, const profile::DeviceProfile& profile) {
  for (const std::string& id : config.limits.getMemberNames()) {
    if (profile.point_labels.count(id) == 0) {
      throw UsageError("device " + std::to_string(config.device_id) + " (" + config.port +
                       " slave " + std::to_string(config.slave) + "): limits for \"" + id +
                       "\", a point the " + profile.device_type + " profile does not list");
    }
  }
}

// "4, 7": the device ids of a reload's log line.
std::string IdList(const std::vector<unsigned>& ids) {
  std::string list;
  for (const unsigned id : ids) {
    list += (list.empty() ? "" : ", ") + std::to_string(id);
  }
  return list;
}

// What a reload did, for the log: "added 4; removed 3; restarted 2, 5; 1 kept".
std::string ReloadSummary(const ReloadPlan& plan, const std::vector<DeviceConfig>& started) {
  // The plan only counts the added devices, so their ids are found here as those started but not
  // restarted.
  std::vector<unsigned> added;
  for (const DeviceConfig& config : started) {
    if (std::find(plan.restarted.begin(), plan.restarted.end(), config.device_id) ==
        plan.restarted.end()) {
      added.push_back(config.device_id);
    }
  }
  std::string text;
  const auto part = [&text](const char* what, const std::vector<unsigned>& ids) {
    if (!ids.empty()) {
      text += std::string(text.empty() ? "" : "; ") + what + " " + IdList(ids);
    }
  };
  part("added", added);
  part("removed", plan.removed);
  part("restarted", plan.restarted);
  // With no ids to list and three devices kept this reads "nothing changed; 3 kept".
  return (text.empty() ? "nothing changed" : text) + "; " + std::to_string(plan.kept) + " kept";
}

}  // namespace

Runner::Runner(RunnerOptions options, hosting::DeviceProfiles& profiles,
               services::EventSink& events, services::HistoryStore* history,
               services::HistoryClaim* claim, PollLoop& loop)
    : options_(std::move(options)),
      profiles_(profiles),
      plugin_(LoadPlugin(options_.plugin)),
      history_store_(history),
      history_(history != nullptr ? std::make_unique<hosting::HistoryQueue>(*history, events)
                                  : nullptr),
      shared_{events, published_, history_.get()},
      claim_(claim),
      loop_(loop) {
  // Devices are attached but not configured yet; Run does that for all of them together.
  for (DeviceConfig& config : options_.devices) {
    Start(Prepare(std::move(config)), false);
  }
  options_.devices.clear();  // the drivers hold the settings until the devices have them
}

Runner::~Runner() = default;

// Does the checks that can refuse a device before it gets a line or an entry in configured_, so
// that Reload can call it while the old devices still run. Throws UsageError for a bad profile or
// limits.
Runner::Prepared Runner::Prepare(DeviceConfig config) {
  std::unique_ptr<SMDSPDevice> device = plugin_.CreateDevice();
  // Remembered from the first device created: Reload fills it into entries without a baud, which
  // it has to compare before it creates any device.
  if (device_baud_ == 0) {
    device_baud_ = static_cast<unsigned>(device->baud_rate);
  }
  if (config.format.baud == 0) {
    config.format.baud = static_cast<unsigned>(device->baud_rate);
  }
  const profile::DeviceProfile& profile = ProfileOf(profiles_, device->DeviceType());
  CheckLimits(config, profile);
  return {std::move(config), std::move(device), &profile};
}

void Runner::Start(Prepared prepared, bool configure) {
  const DeviceConfig& config = prepared.config;
  // Comes first because opening the line may throw UsageError; the device then leaves no entry in
  // configured_ or devices_.
  hosting::Line& line = LineFor(config);
  profiles_.Assign(config.device_id, *prepared.profile);
  ConfiguredDevice& kept = configured_[config.device_id];
  // The fingerprint has to be taken before the next line drops the settings; later reloads compare
  // only that.
  kept = {config, SettingsPrint(config.settings)};
  kept.config.settings = Json::Value();
  devices_.push_back(std::make_unique<hosting::DeviceDriver>(config, std::move(prepared.device),
                                                             shared_, *prepared.profile));
  devices_.back()->AttachTo(line);
  if (configure) {
    devices_.back()->Configure();
  }
}

// Returns the line even when its port could not be opened for now. The message then waits in
// open_later_ until OpenLater hands it to the line. Throws UsageError where waiting cannot help.
std::unique_ptr<hosting::Line> Runner::OpenLine(const DeviceConfig& config) {
  std::unique_ptr<hosting::Line> line = MakeLine(config);
  try {
    line->Open();
  } catch (const std::system_error& error) {
    // A missing adapter may yet be plugged in; a directory, a file or a
    // device that is no terminal never becomes a port.
    if (CanNeverBePort(config.port) ||
        error.code() == std::errc::inappropriate_io_control_operation) {
      throw UsageError(error.what());
    }
    open_later_[config.port] = error.what();
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
  return line;
}

// Devices on the same port share one line, opened with the config of the first device that asks
// for it.
hosting::Line& Runner::LineFor(const DeviceConfig& config) {
  const auto found = lines_.find(config.port);
  if (found != lines_.end()) {
    return *found->second;
  }
  hosting::Line& line = *lines_.emplace(config.port, OpenLine(config)).first->second;
  ListLines();
  return line;
}

// The list holds plain pointers into lines_, so it must be made again after each insertion or
// removal, before the loop in Run uses it.
void Runner::ListLines() {
  line_list_.clear();
  for (const auto& [path, line] : lines_) {
    line_list_.push_back(line.get());
  }
}

void Runner::OpenLater() {
  for (const auto& [path, message] : open_later_) {
    // at() throws for a path without a line, so each entry of open_later_ needs its line in lines_
    // by now. Reload and Apply see to that.
    lines_.at(path)->OpenLater(PollLoop::Clock::now(), message);
  }
  open_later_.clear();
}

// Works in two steps. Whatever can refuse the config happens inside the try, where claims and new
// lines are only collected; after it, Apply changes the running devices. Each way out calls
// NotifyReady, as the service manager has been told that a reload began.
void Runner::Reload() {
  loop_.NotifyReloading();
  if (options_.config.empty()) {
    std::fprintf(stderr, "devhost: SIGHUP: no --config to read again; nothing changes\n");
    loop_.NotifyReady();
    return;
  }
  ReloadPlan plan;
  std::vector<Prepared> prepared;
  std::map<std::string, std::unique_ptr<hosting::Line>> new_lines;
  std::vector<unsigned> claimed;
  try {
    RunnerOptions wanted = ParseOptions(options_.args);
    // options_ keeps the values devhost started with, so the message comes again at each reload
    // until a restart or until the keys are put back.
    for (const std::string& keys : KeysNeedingRestart(options_, wanted)) {
      std::fprintf(stderr,
                   "devhost: reload: the \"%s...\" keys of %s changed; they take a restart, "
                   "devhost keeps those it started with\n",
                   keys.c_str(), options_.config.c_str());
    }
    std::vector<ConfiguredDevice> configs;
    for (DeviceConfig& config : wanted.devices) {
      // The running configs have their baud filled in. Left at 0, an unchanged entry without a
      // baud would look like a changed line and restart its devices.
      if (config.format.baud == 0) {
        config.format.baud = device_baud_;
      }
      const std::size_t settings = SettingsPrint(config.settings);
      configs.push_back({std::move(config), settings});
    }
    plan = PlanReload(configured_, configs);
    for (const DeviceConfig& config : plan.start) {
      prepared.push_back(Prepare(config));
      const unsigned id = config.device_id;
      // A restarted device keeps the claim it has. The id is noted only after Claim returns, so a
      // refusal releases just what this reload took.
      if (claim_ != nullptr && configured_.count(id) == 0) {
        claim_->Claim(id);
        claimed.push_back(id);
      }
      // A line that is to be made again is still in lines_ and is not opened here; Start opens it
      // once Apply has closed the old one. Two added devices on one new port find the same new
      // line.
      if (lines_.count(config.port) == 0 && new_lines.count(config.port) == 0) {
        new_lines[config.port] = OpenLine(config);
      }
    }
  } catch (const std::exception& error) {
    for (const unsigned id : claimed) {
      claim_->Release(id);
    }
    // These lines are destroyed with new_lines. Their entries would otherwise make the next
    // OpenLater look for lines that do not exist.
    for (const auto& [port, line] : new_lines) {
      open_later_.erase(port);
    }
    const std::string message =
        "reload refused, the running config stays: " + std::string(error.what());
    std::fprintf(stderr, "devhost: %s\n", message.c_str());
    shared_.events.Emit(services::ErrorEvent{std::nullopt, services::ErrorKind::kConfig, message});
    loop_.NotifyReady();
    return;
  }
  const std::string summary = ReloadSummary(plan, plan.start);
  Apply(plan, std::move(prepared), std::move(new_lines));
  std::fprintf(stderr, "devhost: reloaded %s: %s\n", options_.config.c_str(), summary.c_str());
  loop_.NotifyReady();
}

// The order matters: devices are stopped before the lines they are attached to are destroyed, and
// old lines are closed before their ports are opened again.
void Runner::Apply(const ReloadPlan& plan, std::vector<Prepared> prepared,
                   std::map<std::string, std::unique_ptr<hosting::Line>> new_lines) {
  for (const unsigned id : plan.removed) {
    StopDevice(id, true);
  }
  for (const unsigned id : plan.restarted) {
    StopDevice(id, false);
  }
  // Every device on these lines is gone now; a line made again opens with its new settings.
  for (const std::string& port : plan.close) {
    lines_.erase(port);
  }
  for (auto& [port, line] : new_lines) {
    lines_.emplace(port, std::move(line));
  }
  ListLines();
  for (Prepared& device : prepared) {
    // A copy, because Start takes the prepared device over and the handler below still needs the
    // id.
    const DeviceConfig config = device.config;
    try {
      Start(std::move(device), true);
    } catch (const UsageError& error) {
      // Only a line made again opens here: its path was a port when it ran.
      shared_.events.Emit(services::ErrorEvent{config.device_id, services::ErrorKind::kPort,
                                               std::string(error.what()) + "; not started"});
    }
  }
  // Covers lines opened in Reload as well as those Start has just made again.
  OpenLater();
}

// With retire the device goes for good and its claim is released; without it, the device is about
// to be started again and the claim stays. An unknown id does nothing.
void Runner::StopDevice(unsigned device_id, bool retire) {
  const auto found = std::find_if(devices_.begin(), devices_.end(), [device_id](const auto& d) {
    return d->DeviceId() == device_id;
  });
  if (found == devices_.end()) {
    return;
  }
  if (retire) {
    (*found)->Retire();
    if (claim_ != nullptr) {
      claim_->Release(device_id);
    }
  }
  devices_.erase(found);
  configured_.erase(device_id);
}

// Inactive devices count as done, or one that cannot run would keep the others from ever
// finishing. With 10 rounds asked for, devices at 10 and 12 are done, while one active at 9 keeps
// the loop going.
bool Runner::Done() const {
  if (!options_.rounds) {
    return false;
  }
  return std::all_of(devices_.begin(), devices_.end(), [this](const auto& device) {
    return !device->Active() || device->Rounds() >= *options_.rounds;
  });
}

// Returns 1 when no device is active after configuring, and otherwise runs until a stop signal or
// until Done.
int Runner::Run() {
  if (history_store_ != nullptr) {
    for (const auto& [type, profile] : profiles_.ByType()) {
      history_store_->Describe(profile);
    }
  }
  for (const auto& device : devices_) {
    device->Configure();
  }
  const bool any_active = std::any_of(devices_.begin(), devices_.end(),
                                      [](const auto& device) { return device->Active(); });
  if (!any_active) {
    std::fprintf(stderr, "devhost: no device could be configured\n");
    return 1;
  }
  OpenLater();
  loop_.NotifyReady();
  for (;;) {
    // Timers run before deadlines are collected, so that the wait below is based on the state they
    // leave behind.
    const PollLoop::Clock::time_point now = PollLoop::Clock::now();
    for (hosting::Line* line : line_list_) {
      line->OnTimer(now);
    }
    for (const auto& device : devices_) {
      device->OnTimer(now);
    }
    if (history_) {
      history_->OnTimer(now);
    }
    if (Done()) {
      return Stop(0);
    }
    // Stays empty when nothing is due; the wait then has no time limit of its own.
    std::optional<PollLoop::Clock::time_point> deadline;
    const auto consider = [&deadline](PollLoop::Clock::time_point at) {
      if (!deadline || at < *deadline) {
        deadline = at;
      }
    };
    if (history_) {
      if (const auto at = history_->NextDeadline()) {
        consider(*at);
      }
    }
    // One vector for every pass: it keeps its room.
    std::vector<PollLoop::Watch>& watches = waiting_;
    // Built anew on each pass, since the callbacks added below hold plain line pointers and a
    // reload may have destroyed those lines.
    watches.assign(watches_.begin(), watches_.end());
    for (hosting::Line* line : line_list_) {
      if (const auto at = line->NextDeadline()) {
        consider(*at);
      }
      // A line without an open descriptor is not watched, but its deadline above still wakes the
      // loop for it.
      if (line->fd() >= 0 && line->Watched(now)) {
        watches.push_back({line->fd(), line->OpenId(),
                           [line](PollLoop::Clock::time_point at, bool hung_up) {
                             line->OnReadable(at, hung_up);
                           },
                           line->WantsWrite()});
      }
    }
    for (const auto& device : devices_) {
      if (const auto at = device->NextDeadline()) {
        consider(*at);
      }
      if (const auto at = device->NextStateDeadline()) {
        consider(*at);
      }
    }
    // Flushed before blocking, so that events of this pass do not sit until the next wake.
    shared_.events.Flush();
    switch (loop_.WaitOnce(watches, deadline)) {
      case PollLoop::Wake::kStop:
        return Stop(0);
      case PollLoop::Wake::kReload:
        // Runs between passes, when no loop is walking line_list_ or devices_, both of which it
        // may change.
        Reload();
        break;
      case PollLoop::Wake::kReady:
        break;
    }
  }
}

// The history is finished before the flush because its queue shares the event sink, and what it
// reports there should still go out.
int Runner::Stop(int status) {
  loop_.NotifyStopping();
  if (history_) {
    history_->Finish(PollLoop::Clock::now());
  }
  shared_.events.Flush();
  return status;
}

}  // namespace runner
