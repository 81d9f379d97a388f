#pragma once

#include <string>
#include <vector>

#include "device_profile.h"

namespace profile {

// One item of what a readable view shows of a record: "engine", "running (7)".
struct SummaryText {
  std::string label;
  std::string text;
};

// The profile's summary items read from a record: a state by its name and
// stored number, any other value with its decimals and unit. Empty when the
// record is not the profile's size (none received yet).
std::vector<SummaryText> Summarize(const DeviceProfile& profile,
                                   const std::vector<unsigned char>& record);

}  // namespace profile
