/*
 * Turns the summary items of a profile into label and text pairs for one record. An item without
 * states is read scaled and printed with its decimals and unit; one with states is looked up by
 * its stored, unscaled number.
 */
#include "record_summary.h"

#include <algorithm>
#include <cstdio>

#include "record_decoder.h"

namespace profile {
namespace {

// With 1 decimal and the unit "V", 23.46 becomes "23.5 V"; without a unit no space is left behind.
std::string ValueText(const SummaryItem& item, double value, const std::string& unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", item.decimals, value);
  return unit.empty() ? text : text + (" " + unit);
}

}  // namespace

std::string StateName(const SummaryItem& item, std::int64_t stored) {
  const auto state = item.states.find(stored);
  return state != item.states.end() ? state->second : item.otherwise;
}

std::string StateText(const SummaryItem& item, std::int64_t stored) {
  return StateName(item, stored) + " (" + std::to_string(stored) + ")";
}

std::vector<std::string> StateNames(const SummaryItem& item) {
  std::vector<std::string> names;
  // Several numbers may share a name. The search keeps the first place of each, an order that a
  // sorted set would lose.
  const auto add = [&names](const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  };
  for (const auto& [stored, name] : item.states) {
    add(name);
  }
  add(item.otherwise);
  return names;
}

std::vector<SummaryText> Summarize(const DeviceProfile& profile,
                                   const std::vector<unsigned char>& record) {
  // Tested first because the RecordDecoder constructor throws on a wrong size.
  if (record.size() != profile.record_size) {
    return {};
  }
  const RecordDecoder decoder(profile, record);
  std::vector<SummaryText> items;
  for (const SummaryItem& item : profile.summary) {
    items.push_back({item.label, item.states.empty()
                                     ? ValueText(item, decoder.Value(item.field),
                                                 profile.Field(item.field)->unit)
                                     : StateText(item, decoder.Stored(item.field))});
  }
  return items;
}

}  // namespace profile
