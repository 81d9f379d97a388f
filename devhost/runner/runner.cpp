#include "runner.h"

#include "hosting/serial_transport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

namespace runner {
namespace {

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

}  // namespace

Runner::Runner(RunnerOptions options, hosting::DeviceProfiles& profiles,
               services::EventSink& events, services::HistoryStore* history, PollLoop& loop)
    : options_(std::move(options)),
      profiles_(profiles),
      plugin_(LoadPlugin(options_.plugin)),
      history_store_(history),
      history_(history != nullptr ? std::make_unique<hosting::HistoryQueue>(*history, events)
                                  : nullptr),
      shared_{events, published_, history_.get()},
      loop_(loop) {
  for (DeviceConfig& config : options_.devices) {
    std::unique_ptr<SMDSPDevice> device = plugin_.CreateDevice();
    if (config.format.baud == 0) {
      config.format.baud = static_cast<unsigned>(device->baud_rate);
    }
    const profile::DeviceProfile& profile = ProfileOf(profiles_, device->DeviceType());
    CheckLimits(config, profile);
    profiles_.Assign(config.device_id, profile);
    hosting::Line& line = LineFor(config);
    devices_.push_back(
        std::make_unique<hosting::DeviceDriver>(config, std::move(device), shared_, profile));
    devices_.back()->AttachTo(line);
    config.settings = Json::Value();  // the driver holds them until the device has them
  }
}

Runner::~Runner() = default;

hosting::Line& Runner::LineFor(const DeviceConfig& config) {
  const auto found = lines_.find(config.port);
  if (found != lines_.end()) {
    return *found->second;
  }
  rtu::LineSettings settings;
  settings.format = config.format;
  settings.response_timeout = std::chrono::milliseconds(config.timeout_ms);
  settings.retries = config.retries;
  settings.echo = config.echo;
  auto line = std::make_unique<hosting::Line>(
      std::make_unique<hosting::SerialTransport>(config.port, config.format), settings);
  try {
    line->Open();
  } catch (const std::system_error& error) {
    // A missing adapter may yet be plugged in; a directory, a file or a
    // device that is no terminal never becomes a port.
    if (CanNeverBePort(config.port) ||
        error.code() == std::errc::inappropriate_io_control_operation) {
      throw UsageError(error.what());
    }
    closed_at_start_[config.port] = error.what();
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
  return *lines_.emplace(config.port, std::move(line)).first->second;
}

bool Runner::Done() const {
  if (!options_.rounds) {
    return false;
  }
  return std::all_of(devices_.begin(), devices_.end(), [this](const auto& device) {
    return !device->Active() || device->Rounds() >= *options_.rounds;
  });
}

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
  for (const auto& [path, message] : closed_at_start_) {
    lines_.at(path)->OpenLater(PollLoop::Clock::now(), message);
  }
  loop_.NotifyReady();
  for (;;) {
    const PollLoop::Clock::time_point now = PollLoop::Clock::now();
    for (const auto& [path, line] : lines_) {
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
    std::vector<PollLoop::Watch> watches = watches_;
    for (const auto& [path, line] : lines_) {
      if (const auto at = line->NextDeadline()) {
        consider(*at);
      }
      if (line->fd() >= 0) {
        hosting::Line* watched = line.get();
        watches.push_back({line->fd(), [watched](PollLoop::Clock::time_point at, bool hung_up) {
                             watched->OnReadable(at, hung_up);
                           }});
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
    if (!loop_.WaitOnce(watches, deadline)) {
      return Stop(0);
    }
  }
}

int Runner::Stop(int status) {
  loop_.NotifyStopping();
  if (history_) {
    history_->Finish(PollLoop::Clock::now());
  }
  return status;
}

}  // namespace runner
