/*
 * Opens files by name and refuses those of the wrong kind; both public openers go through
 * OpenOfKind. The kind is looked at by name, the file is opened without waiting, and the kind is
 * checked again on the descriptor before the caller gets it. Refusals leave as FileRefused, with
 * the path in what() and the bare reason in detail().
 */
#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace cli {
namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) {
    return "a directory";
  }
  if (S_ISFIFO(mode)) {
    return "a FIFO";
  }
  if (S_ISCHR(mode)) {
    return "a character device";
  }
  if (S_ISBLK(mode)) {
    return "a block device";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  return "of an unknown kind";
}

[[noreturn]] void RefuseKind(const std::string& path, mode_t mode) {
  throw FileRefused(path, "not a regular file (" + KindOf(mode) + ")");
}

}  // namespace

FileRefused::FileRefused(const std::string& path, std::string detail)
    : std::runtime_error(path + ": " + detail), detail_(std::move(detail)) {}

namespace {

bool Accepted(mode_t mode, bool device_too) {
  return S_ISREG(mode) || (device_too && S_ISCHR(mode));
}

int OpenOfKind(const std::string& path, int flags, mode_t mode, bool device_too) {
  // Looked at first, as a FIFO opened for writing without a reader fails
  // with a misleading "No such device or address".
  struct stat info {};
  // A failed stat is no refusal yet: O_CREAT may be about to make the file, and otherwise open
  // gives the reason.
  if (stat(path.c_str(), &info) == 0 && !Accepted(info.st_mode, device_too)) {
    RefuseKind(path, info.st_mode);
  }
  // O_NONBLOCK keeps the open of a FIFO from waiting for its other end, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    throw FileRefused(path, std::strerror(errno));
  }
  // Checked again on what was opened: the name may have changed meanwhile.
  if (fstat(fd, &info) != 0 || !Accepted(info.st_mode, device_too)) {
    const mode_t kind = info.st_mode;
    ::close(fd);
    RefuseKind(path, kind);
  }
  // The flag was needed for the open alone; once it is cleared, the caller's reads and writes
  // block as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int OpenRegularFile(const std::string& path, int flags, mode_t mode) {
  return OpenOfKind(path, flags, mode, false);
}

int OpenLogFile(const std::string& path) {
  return OpenOfKind(path, O_WRONLY | O_CREAT | O_APPEND, 0644, true);
}

void CheckRegularFile(const std::string& path) { ::close(OpenRegularFile(path, O_RDONLY)); }

}  // namespace cli
