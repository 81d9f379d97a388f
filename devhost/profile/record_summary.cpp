#include "record_summary.h"

#include <cstdio>

#include "record_decoder.h"

namespace profile {
namespace {

std::string ValueText(const SummaryItem& item, double value, const std::string& unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", item.decimals, value);
  return unit.empty() ? text : text + (" " + unit);
}

}  // namespace

std::string StateText(const SummaryItem& item, std::int64_t stored) {
  const auto state = item.states.find(stored);
  return (state != item.states.end() ? state->second : item.otherwise) + " (" +
         std::to_string(stored) + ")";
}

std::vector<SummaryText> Summarize(const DeviceProfile& profile,
                                   const std::vector<unsigned char>& record) {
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
