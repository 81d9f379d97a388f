#pragma once

#include <json/value.h>

#include <map>
#include <string>

// What a device's settings feed: its mode and, in mode 3, the alarm identity
// of each point. The threshold maps are the host's and are only looked up.
struct DeviceSettingsTarget {
  unsigned device_id;
  int& mode;
  std::map<std::string, std::string>& signal_names;
  std::map<std::string, std::string>& alarm_ids;
  std::map<std::string, int>& threshold_levels;
  std::map<std::string, float>& threshold_values;
};

// Reads "appSetting"/"b_mode" and, in mode 3, "thresholdSetting", writing one
// diagnostic line per step to standard output.
void ReadDeviceSettings(const Json::Value& settings, const DeviceSettingsTarget& target);

// The leading decimal integer of a text as atoi reads it (leading blanks, an
// optional sign, digits up to the first non-digit, 0 when there are none),
// clamped to the range of int.
int LeadingInteger(const std::string& text);
