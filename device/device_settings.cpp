/*
 * Copies a device's mode and, in the identity mode, each point's name and alarm identity from a
 * JSON document into the variables and maps the target refers to. The mode is read first because
 * it decides whether the points are read at all; when the document has none, the target's earlier
 * mode decides. A value that asString cannot convert throws out of the reader, and what was
 * written before it stays.
 */
#include "device_settings.h"

#include <climits>
#include <cstdlib>
#include <iostream>

namespace {

// The mode in which the per-point alarm identities are read.
constexpr int kIdentityMode = 3;

// A key counts as present when it holds anything but null.
bool Present(const Json::Value& value) { return !value.isNull(); }

void ReadPoint(const std::string& point, const Json::Value& entry,
               const DeviceSettingsTarget& target) {
  const Json::Value& signal_name = entry["SignalName"];
  if (Present(signal_name)) {
    target.signal_names[point] = signal_name.asString();
  }
  std::string identity;
  for (const char* key : {"NMAlarmID", "ID", "SignalNumber"}) {
    const Json::Value& part = entry[key];
    if (Present(part)) {
      identity += part.asString();
    } else {
      std::cout << target.device_id << " " << key << " is missing" << std::endl;
    }
    // The separator follows a missing part too, so each part keeps its place: NMAlarmID 7 and
    // SignalNumber 12 without an ID give "7;;12;".
    identity += ";";
  }
  std::cout << "mobile:" << point << ":" << identity << " level:" << target.threshold_levels[point]
            << " value:" << target.threshold_values[point] << std::endl;
  target.alarm_ids[point] = identity;
}

void ReadIdentities(const Json::Value& settings, const DeviceSettingsTarget& target) {
  std::cout << "here 1" << std::endl;
  const Json::Value& points = settings["thresholdSetting"];
  if (!Present(points)) {
    return;
  }
  std::cout << "here 2" << std::endl;
  // Only an object names its points: the elements of an array all have the
  // name "" and would make one phantom point of them.
  const bool named = points.isObject();
  for (auto member = points.begin(); member != points.end(); ++member) {
    const std::string point = member.name();
    std::cout << "here " << point << std::endl;
    if (named && member->isObject()) {
      ReadPoint(point, *member, target);
    }
  }
}

}  // namespace

int LeadingInteger(const std::string& text) {
  // strtoll stops at the limits of long long, so longer digit strings still reach the clamps
  // below: "3000000000" gives INT_MAX, "12ab" gives 12.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT_MAX) {
    return INT_MAX;
  }
  if (value < INT_MIN) {
    return INT_MIN;
  }
  return static_cast<int>(value);
}

void ReadDeviceSettings(const Json::Value& settings, const DeviceSettingsTarget& target) {
  const Json::Value& app = settings["appSetting"];
  if (Present(app) && app.isObject()) {
    const Json::Value& mode = app["b_mode"];
    if (Present(mode)) {
      target.mode = LeadingInteger(mode.asString());
      std::cout << "InitSetting " << target.device_id << " b_mode_:" << target.mode << std::endl;
    }
  }
  if (target.mode == kIdentityMode) {
    ReadIdentities(settings, target);
  }
}
