/*
 * Keeps the list of active alarms, in the order they were raised, and reports only changes.
 */
#include "alarm_states.h"

#include <algorithm>

namespace services {

AlarmChange AlarmStates::Update(const std::string& id, const std::string& description,
                                bool active) {
  const auto found = std::find_if(active_.begin(), active_.end(),
                                  [&id](const Point& point) { return point.id == id; });
  // Being listed and being active agree, so nothing changed; a repeated raise keeps the first
  // description.
  if ((found != active_.end()) == active) {
    return AlarmChange::kNone;
  }
  if (!active) {
    // `found` is valid here: an inactive point that was not listed has already returned.
    active_.erase(found);
    return AlarmChange::kCleared;
  }
  active_.push_back({id, description});
  return AlarmChange::kRaised;
}

std::vector<std::string> AlarmStates::ActiveDescriptions() const {
  std::vector<std::string> descriptions;
  descriptions.reserve(active_.size());
  for (const Point& point : active_) {
    descriptions.push_back(point.description);
  }
  return descriptions;
}

}  // namespace services
