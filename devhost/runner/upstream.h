#pragma once

#include <memory>

#include "hosting/device_profiles.h"
#include "mqtt/upstream_sink.h"
#include "options.h"

namespace runner {

// The sink that publishes to the broker the options name; null without --mqtt.
// profiles belongs to the caller and outlives the sink.
std::unique_ptr<mqtt::UpstreamSink> MakeUpstream(const MqttOptions& options,
                                                 const hosting::DeviceProfiles& profiles);

}  // namespace runner
