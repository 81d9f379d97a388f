#include "output_file.h"

#include <stdexcept>
#include <utility>

namespace services {

OutputFile::OutputFile(const std::string& path)
    : stream_(std::fopen(path.c_str(), "wb")), name_(path) {
  if (stream_ == nullptr) {
    throw std::runtime_error("event output " + path + ": cannot open for writing");
  }
}

OutputFile::OutputFile(std::FILE* stream, std::string name)
    : stream_(stream), name_(std::move(name)) {}

OutputFile::~OutputFile() { std::fclose(stream_); }

void OutputFile::Write(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size() ||
      std::fflush(stream_) != 0) {
    throw std::runtime_error("event output " + name_ + ": write failed");
  }
}

}  // namespace services
