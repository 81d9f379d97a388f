#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace services {
namespace {

constexpr char kWhat[] = "event output";

}  // namespace

OutputFile::OutputFile(const std::string& path)
    : name_(path), writer_(serial::OpenOutput(path, false, kWhat), kWhat + (" " + path)) {}

OutputFile::OutputFile(int fd, const std::string& name)
    : name_(name), writer_(serial::FileDescriptor(fd), kWhat + (" " + name)) {}

void OutputFile::Empty() {
  struct stat status {};
  if (::fstat(fd(), &status) == 0 && S_ISREG(status.st_mode) && ::ftruncate(fd(), 0) != 0) {
    throw std::runtime_error(std::string(kWhat) + " " + name_ +
                             ": cannot empty: " + std::strerror(errno));
  }
}

}  // namespace services
