/*
 * Claims devices by locking one byte per id in the history file, and holds the claims for as long
 * as its descriptor stays open.
 */
#include "history_claim.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace services {
namespace {

// SQLite's own locks sit at 1 GiB and a few hundred bytes past it.
constexpr off_t kFirstClaim = off_t{1} << 32;

}  // namespace

HistoryClaim::HistoryClaim(const std::string& path, const std::vector<unsigned>& device_ids) {
  // A write lock needs a descriptor open for writing. Without O_CREAT the file has to exist
  // already.
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    throw std::runtime_error(path + ": cannot claim its devices: " + std::strerror(errno));
  }
  for (const unsigned device_id : device_ids) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // Device 3, for example, locks byte 4294967299; a lock may lie past the end of the file.
    lock.l_start = kFirstClaim + device_id;
    lock.l_len = 1;
    if (fcntl(fd_, F_OFD_SETLK, &lock) == 0) {
      continue;
    }
    // Kept before close can change errno. The destructor does not run when a constructor throws,
    // so the descriptor is closed here, which also drops the claims already made.
    const int error = errno;
    close(fd_);
    fd_ = -1;
    if (error == EAGAIN || error == EACCES) {
      throw std::runtime_error(path + ": device " + std::to_string(device_id) +
                               " is stored by another process: give this devhost another device "
                               "id or another --history file");
    }
    throw std::runtime_error(path + ": cannot claim device " + std::to_string(device_id) + ": " +
                             std::strerror(error));
  }
}

HistoryClaim::~HistoryClaim() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

}  // namespace services
