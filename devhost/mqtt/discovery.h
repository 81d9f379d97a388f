#pragma once

#include <cstddef>
#include <string>

#include "message.h"
#include "profile/device_profile.h"

namespace mqtt {

// Home Assistant's status, "online" once it (re)starts: its birth message.
inline const std::string kHomeAssistantStatusTopic = "homeassistant/status";

// Where a device's publications are, for the configurations that point at them.
struct DiscoveryTopics {
  std::string prefix;  // the host's topics
  std::string status;  // the host's "online"/"offline"
  std::string device;  // "<prefix>/<device>"
};

// Home Assistant's MQTT discovery configuration of one device (retained, under
// "homeassistant/"), available while devhost is online and the device's data
// current: a sensor per value and per summary item of its profile (a state as
// an enum of the item's names, a number as a measurement with the device class
// of its unit), a binary sensor "Any alarm" and one per point, the status
// points and common alarms shown and the others diagnostics, off at first.
// Home Assistant's device is named as the user named it (name), else by the
// device type and id ("IGNTC 1"). There are HomeAssistantConfigCount of them,
// made one at a time by index.
std::size_t HomeAssistantConfigCount(const profile::DeviceProfile& profile);
Message HomeAssistantConfig(const DiscoveryTopics& topics, unsigned device, const std::string& name,
                            const profile::DeviceProfile& profile, std::size_t index);

}  // namespace mqtt
