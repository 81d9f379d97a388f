#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace services {

enum class AlarmChange { kNone, kRaised, kCleared };

// Whether each point is in alarm. A point starts out clear, so a first
// evaluation that is false changes nothing.
class AlarmStates {
 public:
  // Sets the point's state; says how it changed.
  AlarmChange Update(const std::string& id, const std::string& description, bool active);

  // The descriptions of the points in alarm, in the order they were raised.
  std::vector<std::string> ActiveDescriptions() const;

 private:
  struct Point {
    bool active = false;
    std::uint64_t raised_order = 0;
    std::string description;
  };

  std::map<std::string, Point> points_;
  std::uint64_t raised_count_ = 0;
};

}  // namespace services
