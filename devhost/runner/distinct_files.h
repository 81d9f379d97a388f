#pragma once

#include <string>
#include <vector>

namespace runner {

// A file the run reads or writes, named as the command line names it.
struct RunFile {
  std::string role;  // "--events", "--history", ...
  std::string path;
  bool written = false;
  int fd = -1;  // when open, the descriptor tells the file instead of the path
};

// Throws UsageError when a written file is one file with any other (the same
// device and inode, whatever the names), so an output never overwrites an
// input or another output; inputs may share a file. A path that does not
// exist is no file yet.
void CheckDistinctFiles(const std::vector<RunFile>& files);

}  // namespace runner
