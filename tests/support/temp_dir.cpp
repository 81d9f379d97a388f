/*
 * Gives tests directories that clean up after themselves, and whole-file reads and writes.
 * TempPath puts a new subdirectory in one program-wide TempDir for each call, so equal file names
 * never collide, and WriteTempFile builds on it.
 */
#include "temp_dir.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir() {
  char pattern[] = "/tmp/igntc-test-XXXXXX";
  // mkdtemp creates the directory for its owner alone; chmod then opens it to other users,
  // whatever the umask.
  if (mkdtemp(pattern) == nullptr || chmod(pattern, 0755) != 0) {
    throw std::runtime_error("cannot make a temporary directory");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // A test may have taken away write permission, without which the entries could not be deleted.
  chmod(path_.c_str(), 0755);
  std::error_code ignored;
  // The error_code overload reports failure without throwing a filesystem error out of the
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string TempPath(const std::string& name) {
  // Built on the first call and destroyed at normal program exit, taking every subdirectory with
  // it.
  static const TempDir program_dir;
  std::string dir = program_dir.File("XXXXXX");
  // mkdtemp replaces the X's in place, so dir holds the real name afterwards.
  if (mkdtemp(dir.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory");
  }
  return dir + "/" + name;
}

std::string WriteTempFile(const std::string& name, const std::string& content) {
  const std::string path = TempPath(name);
  WriteBytes(path, content);
  return path;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing before the test brings out buffered write errors; a failed open ends here too.
  if (!out.flush()) {
    throw std::runtime_error("cannot write " + path);
  }
}
