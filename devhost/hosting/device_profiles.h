#pragma once

#include <map>
#include <string>

#include "profile/device_profile.h"

namespace hosting {

// The profiles of the device types the host drives, found beside the plug-in,
// and which device has which. Filled by the runner, read by the views.
class DeviceProfiles {
 public:
  explicit DeviceProfiles(std::string plugin_path) : plugin_path_(std::move(plugin_path)) {}

  // The profile of device_type, loaded on first use; throws profile::ProfileError when
  // it is missing, bad or of another type.
  const profile::DeviceProfile& ForType(const std::string& device_type);
  void Assign(unsigned device_id, const profile::DeviceProfile& profile);
  // Null for a device not assigned.
  const profile::DeviceProfile* ForDevice(unsigned device_id) const;
  // Every profile loaded, by device type.
  const std::map<std::string, profile::DeviceProfile>& ByType() const { return by_type_; }

 private:
  std::string plugin_path_;
  std::map<std::string, profile::DeviceProfile> by_type_;
  std::map<unsigned, const profile::DeviceProfile*> by_device_;
};

}  // namespace hosting
