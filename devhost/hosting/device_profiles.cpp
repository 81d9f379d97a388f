/*
 * Loads the profile of a device type once and notes which device uses which. The notes are
 * pointers, and those into by_type_ stay good as more types load, since a std::map does not move
 * its elements.
 */
#include "device_profiles.h"

#include "profile/profile_reader.h"

namespace hosting {

// A host knows a device type only from its profile.
const profile::DeviceProfile& DeviceProfiles::ForType(const std::string& device_type) {
  const auto found = by_type_.find(device_type);
  if (found != by_type_.end()) {
    return found->second;
  }
  profile::DeviceProfile loaded =
      profile::LoadProfile(profile::ProfilePathBeside(plugin_path_, device_type));
  // Checked before the profile is kept, so a failed load leaves no entry and the next call reads
  // it again.
  if (loaded.device_type != device_type) {
    throw profile::ProfileError("the profile beside the plug-in for device type " + device_type +
                                " is that of " + loaded.device_type);
  }
  return by_type_.emplace(device_type, std::move(loaded)).first->second;
}

void DeviceProfiles::Assign(unsigned device_id, const profile::DeviceProfile& profile) {
  // Assigning a device again replaces its profile.
  by_device_[device_id] = &profile;
}

const profile::DeviceProfile* DeviceProfiles::ForDevice(unsigned device_id) const {
  const auto found = by_device_.find(device_id);
  return found != by_device_.end() ? found->second : nullptr;
}

}  // namespace hosting
