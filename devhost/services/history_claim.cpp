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

// The lock of one device id's byte.
struct flock DeviceLock(short type, unsigned device_id) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kFirstClaim + device_id;
  lock.l_len = 1;
  return lock;
}

}  // namespace

HistoryClaim::HistoryClaim(const std::string& path, const std::vector<unsigned>& device_ids)
    : path_(path) {
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    throw std::runtime_error(path + ": cannot claim its devices: " + std::strerror(errno));
  }
  try {
    for (const unsigned device_id : device_ids) {
      Claim(device_id);
    }
  } catch (const std::runtime_error&) {
    close(fd_);
    throw;
  }
}

void HistoryClaim::Claim(unsigned device_id) {
  struct flock lock = DeviceLock(F_WRLCK, device_id);
  if (fcntl(fd_, F_OFD_SETLK, &lock) == 0) {
    return;
  }
  const int error = errno;
  if (error == EAGAIN || error == EACCES) {
    throw std::runtime_error(path_ + ": device " + std::to_string(device_id) +
                             " is stored by another process: give this devhost another device "
                             "id or another --history file");
  }
  throw std::runtime_error(path_ + ": cannot claim device " + std::to_string(device_id) + ": " +
                           std::strerror(error));
}

void HistoryClaim::Release(unsigned device_id) {
  struct flock lock = DeviceLock(F_UNLCK, device_id);
  fcntl(fd_, F_OFD_SETLK, &lock);
}

HistoryClaim::~HistoryClaim() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

}  // namespace services
