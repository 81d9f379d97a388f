#pragma once

#include <json/value.h>

#include <cstddef>
#include <stdexcept>
#include <string>

// Input files in strict JSON: no duplicate keys, no single quotes, no dropped
// values, no comments, an object or an array at the top, nothing after it.
namespace cli {

// A file that cannot be read, or text that is not strict JSON.
class JsonError : public std::runtime_error {
 public:
  enum class Kind { kUnreadable, kNotJson };

  JsonError(Kind kind, std::string path, std::string detail);

  Kind kind() const { return kind_; }
  // The file read; empty for text parsed from memory.
  const std::string& path() const { return path_; }
  // Why the read failed, or the parser's first complaint, on one line.
  const std::string& detail() const { return detail_; }

 private:
  Kind kind_;
  std::string path_;
  std::string detail_;
};

// What an input file may hold: the host's files are a few kilobytes, and a
// bound keeps a wrong path (a huge file) from filling memory.
constexpr std::size_t kMaxInputBytes = 4 * 1024 * 1024;

// A regular file's text (OpenRegularFile: a FIFO, a device or a directory is
// refused without waiting). Throws JsonError, of kind kUnreadable when the
// file cannot be opened or read or holds more than max_bytes.
std::string ReadTextFile(const std::string& path, std::size_t max_bytes = kMaxInputBytes);
Json::Value ParseJson(const std::string& text);
Json::Value ReadJsonFile(const std::string& path);

}  // namespace cli
