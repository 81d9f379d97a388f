#pragma once

#include <string>

#include "sim_options.h"

// Serial lines: owned descriptors, pseudo-terminal pairs and termios set-up.
namespace igntc_sim {

// Closes its descriptor when it goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  int Release();

 private:
  int fd_ = -1;
};

// Both ends of a pseudo-terminal, the terminal end in raw mode.
struct PtyPair {
  FileDescriptor controller;  // the multiplexer end
  FileDescriptor terminal;    // the /dev/pts end
  std::string terminal_path;
};

bool IsSupportedBaud(int baud);
std::string SupportedBaudList();

// Throws std::system_error.
PtyPair OpenPtyPair();
FileDescriptor OpenSerialPort(const std::string& path, const LineSettings& line);
void SetNonBlocking(int fd);

}  // namespace igntc_sim
