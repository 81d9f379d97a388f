#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device_profile.h"

namespace profile {

// One item of what the console shows of a record: "engine", "running (7)".
struct SummaryText {
  std::string label;
  std::string text;
};

// A state item's name for a stored number: "running"; the item's `otherwise`
// for a number it does not name.
std::string StateName(const SummaryItem& item, std::int64_t stored);
// The same with the number: "running (7)".
std::string StateText(const SummaryItem& item, std::int64_t stored);
// Every name a state item gives, once each, in the order of their numbers and
// `otherwise` last.
std::vector<std::string> StateNames(const SummaryItem& item);

// The profile's summary items read from a record: a state by its name and
// stored number, any other value with its decimals and unit. Empty when the
// record is not the profile's size (none received yet).
std::vector<SummaryText> Summarize(const DeviceProfile& profile,
                                   const std::vector<unsigned char>& record);

}  // namespace profile
