#pragma once

#include <map>
#include <memory>
#include <string>

#include "hosting/device_profiles.h"
#include "mqtt/upstream_sink.h"
#include "options.h"

namespace runner {

// The sink that publishes to the broker the options name; null without --mqtt.
// profiles belongs to the caller and outlives the sink; names: the devices'
// given names, by device id.
std::unique_ptr<mqtt::UpstreamSink> MakeUpstream(const MqttOptions& options,
                                                 const hosting::DeviceProfiles& profiles,
                                                 std::map<unsigned, std::string> names);

}  // namespace runner
