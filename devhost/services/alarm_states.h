#pragma once

#include <string>
#include <vector>

namespace services {

enum class AlarmChange { kNone, kRaised, kCleared };

// Whether each point is in alarm. A point starts out clear, so a first
// evaluation that is false changes nothing. Only the points in alarm are kept,
// in the order they were raised, so a device's hundreds of quiet points cost
// nothing here and the few in alarm are found by a short search.
class AlarmStates {
 public:
  // Sets the point's state; says how it changed.
  AlarmChange Update(const std::string& id, const std::string& description, bool active);

  // Calls visit with the id of each point in alarm.
  template <typename Visit>
  void ForEachActive(Visit visit) const {
    for (const Point& point : active_) {
      visit(point.id);
    }
  }

  // The descriptions of the points in alarm, in the order they were raised.
  std::vector<std::string> ActiveDescriptions() const;

 private:
  struct Point {
    std::string id;
    std::string description;
  };

  std::vector<Point> active_;  // oldest first
};

}  // namespace services
