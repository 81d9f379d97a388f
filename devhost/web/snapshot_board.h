#pragma once

#include <memory>
#include <mutex>

#include "snapshot.h"

namespace web {

// Where the loop puts the latest snapshot and the server's threads take it.
// A snapshot is never changed once published: a reader holds its own
// reference while it renders, so a newer one replacing it cannot tear what
// it reads. The mutex guards only the swap of the pointer.
class SnapshotBoard {
 public:
  void Publish(std::shared_ptr<const Snapshot> snapshot) {
    const std::lock_guard<std::mutex> lock(mutex_);
    latest_.swap(snapshot);
    // The old one is released outside the lock, when `snapshot` goes.
  }

  std::shared_ptr<const Snapshot> Latest() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return latest_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Snapshot> latest_ = std::make_shared<const Snapshot>();
};

}  // namespace web
