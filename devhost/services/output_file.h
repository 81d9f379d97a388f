#pragma once

#include <cstdio>
#include <string>

namespace services {

// Where the host writes its view or its events: a file it opened, or
// standard output. Each write is flushed, so a reader sees whole lines.
class OutputFile {
 public:
  // Opens the file, emptied first; throws std::runtime_error naming the path.
  explicit OutputFile(const std::string& path);
  // Takes over an open stream, closed with the object; name says what it is
  // in messages.
  OutputFile(std::FILE* stream, std::string name);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Throws std::runtime_error naming the output when the text cannot be written.
  void Write(const std::string& text);

 private:
  std::FILE* stream_;
  std::string name_;
};

}  // namespace services
