#include "threshold_services.h"

#include <utility>

namespace services {

ThresholdServices::ThresholdServices(unsigned device_id, AnalogPoints points, EventSink& events)
    : device_id_(device_id), points_(std::move(points)), events_(events) {}

bool ThresholdServices::CheckThresholdBool(const std::string& id, const std::string& code,
                                           const std::string& category,
                                           const std::string& description, bool condition,
                                           unsigned short seq, std::vector<rule_value>& changes) {
  events_.Emit(BoolCheckEvent{device_id_, round_, seq, id, code, category, description, condition});
  rule_value change;
  change.id = id;
  change.code = code;
  change.category = category;
  change.description = description;
  change.value = condition ? 1.0F : 0.0F;
  change.seq = seq;
  return Apply(std::move(change), condition, changes);
}

bool ThresholdServices::CheckThreshold(const std::string& id, const std::string& description,
                                       float value, int seq, std::vector<rule_value>& changes) {
  events_.Emit(AnalogCheckEvent{device_id_, round_, seq, id, description, value});
  const auto point = points_.find(id);
  if (point == points_.end()) {
    return false;
  }
  rule_value change;
  change.id = id;
  change.description = !description.empty()                 ? description
                       : !point->second.description.empty() ? point->second.description
                                                            : id;
  change.value = value;
  change.seq = static_cast<unsigned short>(seq);
  return Apply(std::move(change), OutOfRange(point->second, value), changes);
}

bool ThresholdServices::CheckAOReport(const std::string& id, float value) {
  const auto point = points_.find(id);
  return ao_reports_.Changed(id, value, point == points_.end() ? 0.0F : point->second.deadband);
}

bool ThresholdServices::Apply(rule_value change, bool active, std::vector<rule_value>& changes) {
  const AlarmChange result = states_.Update(change.id, change.description, active);
  if (result == AlarmChange::kNone) {
    return false;
  }
  change.state = result == AlarmChange::kRaised;
  change.level = change.state ? 1 : 0;
  events_.Emit(AlarmEvent{device_id_, round_, change});
  changes.push_back(std::move(change));
  return true;
}

}  // namespace services
