#pragma once

#include <string>

// A small profile of a made-up device, every kind of field and item once.
inline const std::string kPumpProfile = R"({
  "device_type": "pump",
  "data_id": 7,
  "record_size": 21,
  "values": [{"name": "Flow", "field": "flow", "unit": "l/s", "label": "Flow rate"}],
  "summary": [
    {"label": "state", "field": "state", "states": {"1": "on", "3": "priming"}, "otherwise": "off"},
    {"label": "flow", "field": "flow", "decimals": 1}
  ],
  "status_points": ["pump_0"],
  "common_alarms": ["pump_dry_1"],
  "points": {"pump_0": "Pump running", "pump_dry_1": "Dry run"},
  "record": [
    {"name": "id", "offset": 0, "type": "u32"},
    {"name": "state", "offset": 4, "type": "u16"},
    {"name": "flow", "offset": 6, "type": "s16", "scale": 0.1, "unit": "l/s"},
    {"name": "words", "offset": 8, "type": "u16", "count": 2},
    {"name": "stamp", "offset": 14, "type": "ttime"}
  ]
})";
