#include "serve_log.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace sim {

ServeLog::ServeLog(const std::string& path) {
  if (path.empty()) {
    return;
  }
  file_.open(path, std::ios::app);
  if (!file_) {
    throw std::runtime_error(path + ": cannot open the serve log");
  }
}

void ServeLog::Record(int slave, std::uint16_t start, const std::vector<std::uint16_t>& values) {
  if (!file_.is_open()) {
    return;
  }
  const double t =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.6f", t);
  file_ << "{\"t\":" << stamp << ",\"slave\":" << slave << ",\"start\":" << start
        << ",\"count\":" << values.size() << ",\"values\":[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    file_ << (i == 0 ? "" : ",") << values[i];
  }
  file_ << "]}" << std::endl;
}

}  // namespace sim
