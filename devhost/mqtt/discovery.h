#pragma once

#include <cstddef>
#include <string>

#include "message.h"
#include "profile/device_profile.h"

namespace mqtt {

// Where a device's publications are, for the configurations that point at them.
struct DiscoveryTopics {
  std::string prefix;  // the host's topics
  std::string status;  // the host's "online"/"offline"
  std::string device;  // "<prefix>/<device>"
};

// Home Assistant's MQTT discovery configuration of one device (retained, under
// "homeassistant/"): a sensor per value and a binary sensor per point of its
// profile, available while devhost is online and the device's data current;
// Home Assistant's device is named as the user named it (name), else by the
// device type and id ("IGNTC 1"). There are HomeAssistantConfigCount of them,
// made one at a time by index.
std::size_t HomeAssistantConfigCount(const profile::DeviceProfile& profile);
Message HomeAssistantConfig(const DiscoveryTopics& topics, unsigned device, const std::string& name,
                            const profile::DeviceProfile& profile, std::size_t index);

}  // namespace mqtt
