#pragma once

#include <vector>

#include "profile/device_profile.h"
#include "services/events.h"

// A device type with a 4-byte record: its engine state and battery voltage,
// one value and two points, for the web parts that read the profile.
inline profile::DeviceProfile WebProfile() {
  profile::DeviceProfile web;
  web.device_type = "gen";
  web.record_size = 4;
  web.values = {{"RPM", "rpm", "rpm", "Engine speed"}};
  web.record = {{"engine_state", 0, profile::FieldType::kUnsigned16, 1, 1.0, ""},
                {"battery_voltage", 2, profile::FieldType::kUnsigned16, 1, 0.1, "V"}};
  web.summary = {{"engine", "engine_state", {{1, "stopped"}, {7, "running"}}, "changing", 0},
                 {"battery", "battery_voltage", {}, "", 1}};
  web.point_labels = {{"gen_0", "Engine started"}, {"gen_alarm", "Overspeed"}};
  web.status_points = {"gen_0"};
  return web;
}

// The record of an engine state and a battery voltage in tenths of a volt.
inline std::vector<unsigned char> WebRecord(unsigned engine, unsigned battery_tenths) {
  return {static_cast<unsigned char>(engine), static_cast<unsigned char>(engine >> 8U),
          static_cast<unsigned char>(battery_tenths),
          static_cast<unsigned char>(battery_tenths >> 8U)};
}

// The events of one completed round at `at`.
inline std::vector<services::Event> WebRound(unsigned device, std::uint64_t round,
                                             services::WallTime at, float rpm, unsigned engine,
                                             unsigned battery_tenths, std::uint64_t sent) {
  services::ValuesEvent values{device, round, {{"RPM", rpm}}, {}, {}, at};
  values.counters.requests_sent = sent;
  values.counters.replies_received = sent;
  return {services::PublishEvent{device, round, 5077, WebRecord(engine, battery_tenths), at},
          values};
}
