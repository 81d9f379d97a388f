#pragma once

#include <map>
#include <string>

namespace services {

// Remembers the last reported value of each analog point.
class AoReportFilter {
 public:
  // Whether the value moved more than the deadband away from the point's last
  // reported value (always, for a point's first value); if so it becomes the
  // last reported one. A NaN differs from any number and equals another NaN.
  bool Changed(const std::string& id, float value, float deadband);

 private:
  std::map<std::string, float> reported_;
};

}  // namespace services
