#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "options.h"

namespace runner {

// A device as a reload compares it: its config with the device's own baud
// filled in, and its settings by a fingerprint (the running devices have let
// theirs go).
struct ConfiguredDevice {
  DeviceConfig config;
  std::size_t settings = 0;  // SettingsPrint(config.settings)
};

std::size_t SettingsPrint(const Json::Value& settings);

// What a reload changes, devices known by their device id. A device whose
// entry changed in any key restarts; so does every device on a line whose
// settings (baud, parity, stop bits, time-out, retries, echo) changed, as the
// line is made again; the others keep running untouched.
struct ReloadPlan {
  std::vector<unsigned> removed;    // running, no longer configured: stopped
  std::vector<unsigned> restarted;  // running and configured anew: stopped, then started
  std::vector<DeviceConfig> start;  // the restarted and the added, in config order
  std::set<std::string> close;      // lines that go: no device left, or settings changed
  std::size_t added = 0;
  std::size_t kept = 0;

  bool ChangesNothing() const { return start.empty() && removed.empty(); }
};

ReloadPlan PlanReload(const std::map<unsigned, ConfiguredDevice>& running,
                      const std::vector<ConfiguredDevice>& wanted);

// The host keys of the config that only a restart changes ("mqtt" for the
// --mqtt... keys, "http" for the --http... keys) whose values differ.
std::vector<std::string> KeysNeedingRestart(const RunnerOptions& running,
                                            const RunnerOptions& wanted);

}  // namespace runner
