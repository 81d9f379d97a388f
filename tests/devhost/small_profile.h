#pragma once

#include "profile/device_profile.h"

// A device type that answers two values, for host parts that only walk the
// profile's value names.
inline profile::DeviceProfile SmallProfile() {
  profile::DeviceProfile small;
  small.device_type = "small";
  small.values = {{"Speed", "speed", "rpm", "Speed"}, {"Load", "load", "%", "Load"}};
  return small;
}
