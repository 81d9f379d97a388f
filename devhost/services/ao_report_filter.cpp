/*
 * Compares each value with the last one reported, not the last seen, so slow drift adds up: from
 * 10 with deadband 0.5, 10.4 is held back and 10.6 reported.
 */
#include "ao_report_filter.h"

#include <cmath>

namespace services {
namespace {

bool Differs(float last, float value, float deadband) {
  if (std::isnan(last) || std::isnan(value)) {
    return std::isnan(last) != std::isnan(value);
  }
  return std::fabs(value - last) > deadband;
}

}  // namespace

bool AoReportFilter::Changed(const std::string& id, float value, float deadband) {
  const auto [entry, first] = reported_.emplace(id, value);
  if (first) {
    return true;
  }
  if (!Differs(entry->second, value, deadband)) {
    return false;
  }
  entry->second = value;
  return true;
}

}  // namespace services
