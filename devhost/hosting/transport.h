#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hosting {

// What carries a line's bytes: a serial port (SerialTransport), later a link
// of another kind. It only moves bytes; the line above it frames them, times
// them and brings a lost transport back.
class Transport {
 public:
  virtual ~Transport() = default;

  // How messages name it: the port's path.
  virtual const std::string& Name() const = 0;
  // Opens it; throws std::system_error when it cannot now, and
  // std::invalid_argument when it never can (an unsupported setting).
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The descriptor to watch for bytes, -1 while closed.
  virtual int fd() const = 0;
  // Reads what is waiting, up to capacity bytes; 0 when nothing is. Throws
  // std::system_error when the transport is lost.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t capacity) = 0;
  // Writes a whole frame; throws std::system_error when the transport is lost.
  virtual void Write(const std::uint8_t* data, std::size_t length) = 0;
};

}  // namespace hosting
