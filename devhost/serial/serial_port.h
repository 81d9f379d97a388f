#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/file_descriptor.h"
#include "line_format.h"

namespace serial {

// A raw, non-blocking serial port held exclusively by this process. Works on
// real ports, USB adapters and pseudo-terminals. Opening asks the driver for
// low latency (a USB adapter then hands on what it received at once, not
// after its latency timer); a driver that refuses is left as it is.
class Port {
 public:
  // Opens and configures the port; throws std::system_error naming the path,
  // std::invalid_argument for an unsupported rate.
  Port(const std::string& path, const LineFormat& format);
  // Gives the exclusive hold up before closing.
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& Path() const { return path_; }

  // Reads what is waiting, up to capacity bytes; 0 when nothing is. Throws
  // std::system_error when the port is gone (poll also reports POLLHUP then).
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity);
  // Writes all bytes, waiting for the driver when its buffer is full. Throws
  // std::system_error when the port is gone.
  void Write(const std::uint8_t* data, std::size_t length);

 private:
  std::string path_;
  FileDescriptor fd_;
};

// Ends the process at once with `status`, from any thread, after clearing the
// exclusive mode of every Port still open, so the next opener is not kept out.
[[noreturn]] void EndProcess(int status);

}  // namespace serial
