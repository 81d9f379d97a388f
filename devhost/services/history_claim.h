#pragma once

#include <string>
#include <vector>

namespace services {

// One writer's claim on the rows of some devices in a history file, so that
// two processes never number one device's rows between them. Each device id
// is an open-file-description lock on one byte of the file far past anything
// SQLite locks or writes (from 2^32 on), held on a descriptor of the claim's
// own: the kernel lets it go when the claim ends and when the process dies,
// so a crash leaves nothing stale. Other device ids of the file, and readers,
// are not held up.
class HistoryClaim {
 public:
  // Throws std::runtime_error naming the path and the first device id another
  // claim holds.
  HistoryClaim(const std::string& path, const std::vector<unsigned>& device_ids);
  ~HistoryClaim();
  HistoryClaim(const HistoryClaim&) = delete;
  HistoryClaim& operator=(const HistoryClaim&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace services
