#pragma once

#include <optional>
#include <string>

#include "snapshot.h"

namespace web {

// The API's JSON, with the field names of the events and MQTT payloads.
// Readings (values, summary, raised points) appear only while the device's
// state is current.

// /api/devices: {"time", "version", "devices": [...], "upstream", "history"}.
std::string DevicesJson(const Snapshot& snapshot);
// /api/devices/{id}: the device's object; none for a device not driven.
std::optional<std::string> DeviceJson(const Snapshot& snapshot, unsigned id);
// /api/trend: each device's last hour, {"devices": [{"device", "times_ms",
// "series": {"name": [number or null, ...]}}]}.
std::string TrendJson(const Snapshot& snapshot);

}  // namespace web
