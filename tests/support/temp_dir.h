#pragma once

#include <string>
#include <vector>

// A fresh directory under /tmp that anyone may enter, removed with its files.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The names in the directory, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

// A path called name in a fresh directory of its own. All such directories
// sit in one TempDir of the test program, removed when the program ends.
std::string TempPath(const std::string& name);
// A TempPath holding content.
std::string WriteTempFile(const std::string& name, const std::string& content);

// The whole file's bytes; empty when it is missing.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
