#include "runner.h"

#include <algorithm>
#include <system_error>

#include "profile_reader.h"

namespace {

rtu::SerialFormat FormatOf(const PortSettings& port) {
  rtu::SerialFormat format;
  format.baud = port.baud;
  format.stop_bits = port.stop_bits;
  format.parity = port.parity == Parity::kEven  ? rtu::SerialFormat::Parity::kEven
                  : port.parity == Parity::kOdd ? rtu::SerialFormat::Parity::kOdd
                                                : rtu::SerialFormat::Parity::kNone;
  return format;
}

PluginLibrary LoadPlugin(const std::string& path) {
  try {
    return PluginLibrary(path);
  } catch (const std::runtime_error& error) {
    throw UsageError(error.what());
  }
}

}  // namespace

Runner::Runner(const RunnerOptions& options)
    : options_(options),
      plugin_path_(options.plugin.empty() ? DefaultPluginPath() : options.plugin),
      plugin_(LoadPlugin(plugin_path_)),
      shared_{events_, published_, nullptr} {
  for (DeviceConfig config : options_.devices) {
    std::unique_ptr<SMDSPDevice> device = plugin_.CreateDevice();
    if (config.port.baud == 0) {
      config.port.baud = static_cast<unsigned>(device->baud_rate);
    }
    const profile::DeviceProfile& profile = ProfileFor(device->DeviceType());
    Line& line = LineFor(config);
    devices_.push_back(
        std::make_unique<DeviceRunner>(config, std::move(device), line, shared_, profile));
  }
}

Runner::~Runner() = default;

// A host knows a device type only from its profile, found beside the plug-in.
const profile::DeviceProfile& Runner::ProfileFor(const std::string& device_type) {
  const auto found = profiles_.find(device_type);
  if (found != profiles_.end()) {
    return found->second;
  }
  try {
    profile::DeviceProfile loaded =
        profile::LoadProfile(profile::ProfilePathBeside(plugin_path_, device_type));
    if (loaded.device_type != device_type) {
      throw profile::ProfileError("the profile beside the plug-in for device type " + device_type +
                                  " is that of " + loaded.device_type);
    }
    return profiles_.emplace(device_type, std::move(loaded)).first->second;
  } catch (const profile::ProfileError& error) {
    throw UsageError(error.what());
  }
}

Line& Runner::LineFor(const DeviceConfig& config) {
  const auto found = lines_.find(config.port.path);
  if (found != lines_.end()) {
    return *found->second;
  }
  rtu::LineSettings settings;
  settings.format = FormatOf(config.port);
  settings.response_timeout = std::chrono::milliseconds(config.timeout_ms);
  settings.retries = config.retries;
  settings.echo = config.echo;
  auto line = std::make_unique<Line>(config.port, settings);
  try {
    line->Open();
  } catch (const std::system_error& error) {
    throw UsageError(error.what());
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
  return *lines_.emplace(config.port.path, std::move(line)).first->second;
}

bool Runner::Done() const {
  if (!options_.rounds) {
    return false;
  }
  return std::all_of(devices_.begin(), devices_.end(), [this](const auto& device) {
    return !device->Active() || device->Rounds() >= *options_.rounds;
  });
}

int Runner::Run(services::EventSink& events, services::HistoryStore* history) {
  events_.SetTarget(&events);
  shared_.history = history;
  if (history != nullptr) {
    for (const auto& [type, profile] : profiles_) {
      history->Describe(profile);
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
  for (;;) {
    const PollLoop::Clock::time_point now = PollLoop::Clock::now();
    for (const auto& [path, line] : lines_) {
      line->OnTimer(now);
    }
    for (const auto& device : devices_) {
      device->OnTimer(now);
    }
    if (Done()) {
      return 0;
    }
    std::optional<PollLoop::Clock::time_point> deadline;
    const auto consider = [&deadline](PollLoop::Clock::time_point at) {
      if (!deadline || at < *deadline) {
        deadline = at;
      }
    };
    std::vector<PollLoop::Watch> watches;
    for (const auto& [path, line] : lines_) {
      if (const auto at = line->NextDeadline()) {
        consider(*at);
      }
      if (line->fd() >= 0) {
        Line* watched = line.get();
        watches.push_back({line->fd(), [watched](PollLoop::Clock::time_point at, bool hung_up) {
                             watched->OnReadable(at, hung_up);
                           }});
      }
    }
    for (const auto& device : devices_) {
      if (device->Active() && !device->CycleWaiting()) {
        consider(device->NextStart());
      }
    }
    if (!loop_.WaitOnce(watches, deadline)) {
      return 0;
    }
  }
}

const DeviceRunner* Runner::Find(unsigned device_id) const {
  for (const auto& device : devices_) {
    if (device->DeviceId() == device_id) {
      return device.get();
    }
  }
  return nullptr;
}

std::vector<std::string> Runner::ActiveAlarms(unsigned device_id) const {
  const DeviceRunner* device = Find(device_id);
  return device != nullptr ? device->ActiveAlarms() : std::vector<std::string>{};
}

rtu::Counters Runner::Counters(unsigned device_id) const {
  const DeviceRunner* device = Find(device_id);
  return device != nullptr ? device->Counters() : rtu::Counters{};
}

const profile::DeviceProfile* Runner::Profile(unsigned device_id) const {
  const DeviceRunner* device = Find(device_id);
  return device != nullptr ? &device->Profile() : nullptr;
}
