#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace sim {

// One JSON line per reply sent:
// {"t":unix_secs,"slave":N,"start":S,"count":C,"values":[...]}.
class ServeLog {
 public:
  // An empty path logs nothing. Throws std::runtime_error if the file will not open.
  explicit ServeLog(const std::string& path);

  void Record(int slave, std::uint16_t start, const std::vector<std::uint16_t>& values);

 private:
  std::ofstream file_;
};

}  // namespace sim
