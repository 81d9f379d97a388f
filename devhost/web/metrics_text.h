#pragma once

#include <string>

#include "snapshot.h"

namespace web {

// The snapshot in Prometheus' text exposition format (version 0.0.4). Host
// metrics begin "devhost_"; a device's readings begin with its device type
// ("igntc_"), are named after the value or record field with its unit, and
// appear only while its state is current. Every device metric has the labels
// device (the id) and name.
std::string MetricsText(const Snapshot& snapshot);

}  // namespace web
