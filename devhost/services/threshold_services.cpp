/*
 * Turns a device's checks into alarm changes. A check is first reported as an event if the sink
 * takes them, then its condition goes through Update, which returns whether the point was raised,
 * cleared or unchanged. A change is sent as an alarm event and appended to the caller's vector.
 * BeginRound must come first, as events carry its round number.
 */
#include "threshold_services.h"

#include <utility>
#include <variant>

namespace services {

ThresholdServices::ThresholdServices(unsigned device_id, AnalogPoints points, EventSink& events)
    : device_id_(device_id), points_(std::move(points)), events_(events) {}

bool ThresholdServices::CheckThresholdBool(const std::string& id, const std::string& code,
                                           const std::string& category,
                                           const std::string& description, bool condition,
                                           unsigned short seq, std::vector<rule_value>& changes) {
  if (report_checks_) {
    // The member holds a BoolCheckEvent from construction on, so the get succeeds, and assigning
    // its strings can reuse their memory.
    auto& check = std::get<BoolCheckEvent>(check_event_);
    check.device = device_id_;
    check.round = round_;
    check.seq = seq;
    check.id = id;
    check.code = code;
    check.category = category;
    check.description = description;
    check.value = condition;
    check.time = WallClock::now();
    events_.Emit(check_event_);
  }
  // Most checks change nothing; the change is built only for those that do.
  const AlarmChange result = Update(id, description, condition);
  if (result == AlarmChange::kNone) {
    return false;
  }
  rule_value change;
  change.id = id;
  change.code = code;
  change.category = category;
  change.description = description;
  change.value = condition ? 1.0F : 0.0F;
  change.seq = seq;
  Report(std::move(change), result, changes);
  return true;
}

bool ThresholdServices::CheckThreshold(const std::string& id, const std::string& description,
                                       float value, int seq, std::vector<rule_value>& changes) {
  // Reported before the lookup, so a point without limits still shows its checks, with the
  // description as passed.
  if (report_checks_) {
    events_.Emit(AnalogCheckEvent{device_id_, round_, seq, id, description, value});
  }
  const auto point = points_.find(id);
  if (point == points_.end()) {
    return false;
  }
  const std::string& shown = !description.empty()                 ? description
                             : !point->second.description.empty() ? point->second.description
                                                                  : id;
  const AlarmChange result = Update(id, shown, OutOfRange(point->second, value));
  if (result == AlarmChange::kNone) {
    return false;
  }
  rule_value change;
  change.id = id;
  change.description = shown;
  change.value = value;
  change.seq = static_cast<unsigned short>(seq);
  Report(std::move(change), result, changes);
  return true;
}

bool ThresholdServices::CheckAOReport(const std::string& id, float value) {
  const auto point = points_.find(id);
  // A point without configuration gets a deadband of 0. This filter is separate from the alarm
  // states.
  return ao_reports_.Changed(id, value, point == points_.end() ? 0.0F : point->second.deadband);
}

AlarmChange ThresholdServices::Update(const std::string& id, const std::string& description,
                                      bool active) {
  const AlarmChange result = states_.Update(id, description, active);
  if (result == AlarmChange::kRaised) {
    clear_checks_.Add(id);
  } else if (result == AlarmChange::kCleared) {
    // The set is rebuilt from the states, which no longer count the cleared point as active: with
    // A and B raised, clearing A empties the set and adds B again.
    clear_checks_.Clear();
    states_.ForEachActive([this](const std::string& active_id) { clear_checks_.Add(active_id); });
  }
  return result;
}

// The result must be a raise or a clear, since kNone would be written as a clear; callers return
// before that. The event is emitted before the move, which empties the change.
void ThresholdServices::Report(rule_value change, AlarmChange result,
                               std::vector<rule_value>& changes) {
  change.state = result == AlarmChange::kRaised;
  change.level = change.state ? 1 : 0;
  events_.Emit(AlarmEvent{device_id_, round_, change});
  changes.push_back(std::move(change));
}

}  // namespace services
