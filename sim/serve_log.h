#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/queued_writer.h"

namespace sim {

// One JSON line per reply sent:
// {"t":unix_secs,"slave":N,"start":S,"count":C,"values":[...]}.
// Lines are written from a bounded queue, so a reader that stalls never
// holds up serving; what it misses is dropped and counted.
class ServeLog {
 public:
  // An empty path logs nothing. Opens without waiting for a reader, so a
  // FIFO nobody reads is refused; throws std::runtime_error when the file
  // will not open.
  explicit ServeLog(const std::string& path);

  void Record(int slave, std::uint16_t start, const std::vector<std::uint16_t>& values);

 private:
  std::unique_ptr<serial::QueuedWriter> writer_;  // null: nothing is logged
};

}  // namespace sim
