#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>

// Files the programs are given by name, opened so that the name of a FIFO
// without a writer, a terminal or a device never makes them wait.
namespace cli {

// A file refused; detail() says why on one line ("not a regular file (a FIFO)",
// "No such file or directory").
class FileRefused : public std::runtime_error {
 public:
  FileRefused(const std::string& path, std::string detail);
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// Opens `path` with `flags` (O_RDONLY, O_WRONLY | O_CREAT | O_APPEND, ...)
// without waiting and keeps it only when it is a regular file; the returned
// descriptor is the caller's, blocking and close-on-exec. Throws FileRefused.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0644);

// Opens `path` to append lines to, as OpenRegularFile does, but a character
// device (/dev/null, a terminal) is taken too; a FIFO never is.
int OpenLogFile(const std::string& path);

// Throws FileRefused unless `path` opens for reading as a regular file.
void CheckRegularFile(const std::string& path);

}  // namespace cli
