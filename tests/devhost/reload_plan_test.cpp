/*
 * Checks how a reload is planned, using configs built in memory. Each case edits a fresh copy of
 * the three running devices, passes PlanReload the running set keyed by id and the edited one as a
 * list, and compares the plan with the expected ids, closed lines and kept count. A second test
 * changes host options and checks which keys are reported as needing a restart.
 */
#include "runner/reload_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using runner::ConfiguredDevice;
using runner::DeviceConfig;
using runner::PlanReload;
using runner::ReloadPlan;

// The print is taken from the settings as they are here, so a later edit of them has to take it
// again.
ConfiguredDevice Device(unsigned id, const std::string& port, unsigned slave) {
  DeviceConfig config;
  config.device_id = id;
  config.port = port;
  config.slave = slave;
  config.format.baud = 9600;
  return {config, runner::SettingsPrint(config.settings)};
}

// Two lines: devices 1 and 2 on A, 3 on B.
std::vector<ConfiguredDevice> Running() {
  // The cases edit by position: d[1] is device 2, which shares A with device 1, and d[2] is device
  // 3, alone on B.
  return {Device(1, "A", 1), Device(2, "A", 2), Device(3, "B", 1)};
}

std::map<unsigned, ConfiguredDevice> ById(const std::vector<ConfiguredDevice>& devices) {
  std::map<unsigned, ConfiguredDevice> by_id;
  for (const ConfiguredDevice& device : devices) {
    by_id[device.config.device_id] = device;
  }
  return by_id;
}

// Keeps the plan's order, so the comparison with the expected ids checks order too.
std::vector<unsigned> StartedIds(const ReloadPlan& plan) {
  std::vector<unsigned> ids;
  for (const DeviceConfig& config : plan.start) {
    ids.push_back(config.device_id);
  }
  return ids;
}

TEST(ReloadPlan, WhatStopsStartsAndStays) {
  // A restarted device is listed under both restarted and started, while an added one is only
  // under started. Kept counts the running devices that are neither removed nor restarted:
  // changing one of three leaves 2.
  struct Case {
    std::string name;
    std::function<void(std::vector<ConfiguredDevice>&)> edit;
    std::vector<unsigned> removed;
    std::vector<unsigned> restarted;
    std::vector<unsigned> started;
    std::set<std::string> closed;
    std::size_t kept;
  };
  // Refreshes the print along with the settings, so the two stay in step as Device made them.
  const auto set_settings = [](ConfiguredDevice& device, const char* mode) {
    device.config.settings["appSetting"]["b_mode"] = mode;
    device.settings = runner::SettingsPrint(device.config.settings);
  };
  // A line is expected to close when no wanted device uses it or when its own baud or time-out
  // changes. Changing only a device's interval, slave, limits or settings restarts that device and
  // leaves its line open.
  const Case cases[] = {
      {"the same config", [](auto&) {}, {}, {}, {}, {}, 3},
      {"the same in another order", [](auto& d) { std::swap(d[0], d[2]); }, {}, {}, {}, {}, 3},
      {"a device added", [](auto& d) { d.push_back(Device(4, "A", 3)); }, {}, {}, {4}, {}, 3},
      {"a device added on a new line",
       [](auto& d) { d.push_back(Device(4, "C", 1)); },
       {},
       {},
       {4},
       {},
       3},
      {"a device removed", [](auto& d) { d.erase(d.begin() + 1); }, {2}, {}, {}, {}, 2},
      {"a line's last device removed", [](auto& d) { d.pop_back(); }, {3}, {}, {}, {"B"}, 2},
      {"its interval", [](auto& d) { d[1].config.interval_seconds = 2; }, {}, {2}, {2}, {}, 2},
      {"its slave", [](auto& d) { d[1].config.slave = 7; }, {}, {2}, {2}, {}, 2},
      {"its limits",
       [](auto& d) { d[1].config.limits["IGNTC_battery"]["low"] = 22.0; },
       {},
       {2},
       {2},
       {},
       2},
      {"its settings", [&](auto& d) { set_settings(d[1], "3"); }, {}, {2}, {2}, {}, 2},
      {"moved to the other line", [](auto& d) { d[1].config.port = "B"; }, {}, {2}, {2}, {}, 2},
      {"a line's last device moved to a new line",
       [](auto& d) { d[2].config.port = "C"; },
       {},
       {3},
       {3},
       {"B"},
       2},
      {"a line's baud: every device on it",
       [](auto& d) { d[0].config.format.baud = d[1].config.format.baud = 19200; },
       {},
       {1, 2},
       {1, 2},
       {"A"},
       1},
      {"a line's time-out", [](auto& d) { d[2].config.timeout_ms = 300; }, {}, {3}, {3}, {"B"}, 2},
      {"added, removed and changed at once",
       [](auto& d) {
         // After the erase, d[0] is device 2, so that is the one restarted. Line A stays open
         // because devices 2 and 9 use it, and only device 3 is kept.
         d.erase(d.begin());
         d[0].config.interval_seconds = 5;
         d.push_back(Device(9, "A", 9));
       },
       {1},
       {2},
       {2, 9},
       {},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ConfiguredDevice> wanted = Running();
    c.edit(wanted);
    const ReloadPlan plan = PlanReload(ById(Running()), wanted);
    EXPECT_EQ(plan.removed, c.removed);
    EXPECT_EQ(plan.restarted, c.restarted);
    EXPECT_EQ(StartedIds(plan), c.started);
    EXPECT_EQ(plan.close, c.closed);
    EXPECT_EQ(plan.kept, c.kept);
    // Whatever starts is either new or restarted: in the last case, 1 added and 1 restarted make
    // 2.
    EXPECT_EQ(plan.added + plan.restarted.size(), plan.start.size());
  }
}

TEST(ReloadPlan, HostKeysThatTakeARestart) {
  runner::RunnerOptions running;
  running.mqtt.brokers = mqtt::ParseBrokerUrls("mqtt://127.0.0.1");
  runner::RunnerOptions wanted = running;
  EXPECT_TRUE(runner::KeysNeedingRestart(running, wanted).empty());
  // One change in each group names both keys, with mqtt first whatever the order of the edits.
  wanted.mqtt.prefix = "site/north";
  wanted.http.address = "127.0.0.1";
  EXPECT_EQ(runner::KeysNeedingRestart(running, wanted),
            (std::vector<std::string>{"mqtt", "http"}));
  // Starting again from the running options keeps the earlier edits out of the next result.
  wanted = running;
  wanted.http.password = "changed in its file";
  EXPECT_EQ(runner::KeysNeedingRestart(running, wanted), std::vector<std::string>{"http"});
  wanted = running;
  // The first broker is unchanged, so a longer list alone is enough to name mqtt.
  wanted.mqtt.brokers = mqtt::ParseBrokerUrls("mqtt://127.0.0.1,mqtt://127.0.0.2");
  EXPECT_EQ(runner::KeysNeedingRestart(running, wanted), std::vector<std::string>{"mqtt"});
}

}  // namespace
