#pragma once

#include <memory>

#include "device_profiles.h"
#include "options.h"
#include "upstream_sink.h"

namespace runner {

// The sink that publishes to the broker the options name; null without --mqtt.
// profiles belongs to the caller and outlives the sink.
std::unique_ptr<mqtt::UpstreamSink> MakeUpstream(const MqttOptions& options,
                                                 const DeviceProfiles& profiles);

}  // namespace runner
