#include "alarm_states.h"

#include <algorithm>

namespace services {

AlarmChange AlarmStates::Update(const std::string& id, const std::string& description,
                                bool active) {
  if (!active && active_.empty()) {
    return AlarmChange::kNone;  // the usual case: nothing in alarm, and this point quiet
  }
  const auto found = active_.find(id);
  if ((found != active_.end()) == active) {
    return AlarmChange::kNone;
  }
  if (!active) {
    active_.erase(found);
    return AlarmChange::kCleared;
  }
  active_.emplace(id, Point{++raised_count_, description});
  return AlarmChange::kRaised;
}

std::vector<std::string> AlarmStates::ActiveDescriptions() const {
  std::vector<const Point*> active;
  active.reserve(active_.size());
  for (const auto& entry : active_) {
    active.push_back(&entry.second);
  }
  std::sort(active.begin(), active.end(),
            [](const Point* a, const Point* b) { return a->raised_order < b->raised_order; });
  std::vector<std::string> descriptions;
  descriptions.reserve(active.size());
  for (const Point* point : active) {
    descriptions.push_back(point->description);
  }
  return descriptions;
}

}  // namespace services
