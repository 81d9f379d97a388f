/*
 * Compares each file's device and inode with those of the files before it, so every pair is looked
 * at once and the first clash throws.
 */
#include "distinct_files.h"

#include <sys/stat.h>

#include <optional>
#include <utility>

#include "options.h"

namespace runner {
namespace {

using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> IdOf(const RunFile& file) {
  struct stat status {};
  const int result = file.fd >= 0 ? ::fstat(file.fd, &status) : ::stat(file.path.c_str(), &status);
  if (result != 0) {
    return std::nullopt;
  }
  return FileId{status.st_dev, status.st_ino};
}

}  // namespace

void CheckDistinctFiles(const std::vector<RunFile>& files) {
  std::vector<std::optional<FileId>> ids;
  for (const RunFile& file : files) {
    ids.push_back(IdOf(file));
    for (std::size_t earlier = 0; earlier + 1 < ids.size(); ++earlier) {
      // Both ids must be known: two empty optionals compare equal, and two missing files would
      // otherwise count as one.
      if ((file.written || files[earlier].written) && ids.back() && ids.back() == ids[earlier]) {
        throw UsageError(file.role + " " + file.path + " is the same file as " +
                         files[earlier].role + " " + files[earlier].path);
      }
    }
  }
}

}  // namespace runner
