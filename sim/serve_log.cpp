/*
 * Turns every reply it is given into one JSON line and passes it to a queued writer. Whether that
 * writer exists is settled once, in the constructor, and Record returns early without it.
 */
#include "serve_log.h"

#include <chrono>
#include <cstdio>

namespace sim {

ServeLog::ServeLog(const std::string& path) {
  if (!path.empty()) {
    writer_ = std::make_unique<serial::QueuedWriter>(serial::OpenOutput(path, true, "serve log"),
                                                     "serve log " + path);
  }
}

void ServeLog::Record(int slave, std::uint16_t start, const std::vector<std::uint16_t>& values) {
  if (!writer_) {
    return;
  }
  const double t =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  char stamp[32];
  // Ten digits of present-day seconds, a point and six decimals make 17 characters, well within
  // the buffer.
  std::snprintf(stamp, sizeof stamp, "%.6f", t);
  std::string line = std::string("{\"t\":") + stamp + ",\"slave\":" + std::to_string(slave) +
                     ",\"start\":" + std::to_string(start) +
                     ",\"count\":" + std::to_string(values.size()) + ",\"values\":[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    line += (i == 0 ? "" : ",") + std::to_string(values[i]);
  }
  writer_->Write(line + "]}\n");
}

}  // namespace sim
