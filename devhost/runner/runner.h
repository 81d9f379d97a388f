#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device_profile.h"
#include "device_runner.h"
#include "history_store.h"
#include "line.h"
#include "options.h"
#include "plugin_library.h"
#include "poll_loop.h"
#include "publish_store.h"
#include "relay_sink.h"

// The host process: loads the plug-in, creates one device per configured unit
// and drives every line from one event loop.
class Runner {
 public:
  // Loads the plug-in, creates the devices and opens the ports; throws
  // UsageError on bad input.
  explicit Runner(const RunnerOptions& options);
  ~Runner();

  // Configures the devices, then polls until every device completed the rounds
  // asked for, or a stop signal. Returns the exit status.
  int Run(services::EventSink& events, services::HistoryStore* history);

  // What the readable view shows of a device.
  std::vector<std::string> ActiveAlarms(unsigned device_id) const;
  rtu::Counters Counters(unsigned device_id) const;
  const profile::DeviceProfile* Profile(unsigned device_id) const;

 private:
  const DeviceRunner* Find(unsigned device_id) const;
  Line& LineFor(const DeviceConfig& config);
  const profile::DeviceProfile& ProfileFor(const std::string& device_type);
  bool Done() const;

  RunnerOptions options_;
  std::string plugin_path_;
  PluginLibrary plugin_;
  std::map<std::string, profile::DeviceProfile> profiles_;  // by device type
  services::PublishStore published_;
  RelaySink events_;
  DeviceRunner::Shared shared_;
  std::map<std::string, std::unique_ptr<Line>> lines_;
  std::vector<std::unique_ptr<DeviceRunner>> devices_;
  PollLoop loop_;
};
