/*
 * Sorts cycle times into histogram buckets and finds a device in a snapshot by its id.
 */
#include "snapshot.h"

#include <algorithm>

namespace web {

void CycleHistogram::Add(double seconds) {
  // Finds the first bound not below the time, so a time equal to a bound counts within it: 0.5
  // goes to index 2, and 31 to index 10, past all bounds.
  const auto bound = std::lower_bound(kBounds.begin(), kBounds.end(), seconds);
  ++counts[static_cast<std::size_t>(bound - kBounds.begin())];
  sum_s += seconds;
  ++count;
}

// Null when no device has the id; otherwise the pointer lives as long as the snapshot.
const DeviceStatus* Snapshot::Device(unsigned id) const {
  for (const DeviceStatus& device : devices) {
    if (device.id == id) {
      return &device;
    }
  }
  return nullptr;
}

}  // namespace web
