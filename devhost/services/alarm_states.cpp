#include "alarm_states.h"

#include <algorithm>

namespace services {

AlarmChange AlarmStates::Update(const std::string& id, const std::string& description,
                                bool active) {
  Point& point = points_[id];
  if (point.active == active) {
    return AlarmChange::kNone;
  }
  point.active = active;
  if (!active) {
    return AlarmChange::kCleared;
  }
  point.raised_order = ++raised_count_;
  point.description = description;
  return AlarmChange::kRaised;
}

std::vector<std::string> AlarmStates::ActiveDescriptions() const {
  std::vector<const Point*> active;
  for (const auto& entry : points_) {
    if (entry.second.active) {
      active.push_back(&entry.second);
    }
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
