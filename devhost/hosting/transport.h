#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace hosting {

// What carries a line's bytes: a serial port (SerialTransport) or a TCP link
// (TcpTransport). It only moves bytes; the line above it frames them, times
// them and brings a lost transport back.
class Transport {
 public:
  // How long the line waits before it opens a lost transport again: first,
  // doubling with each failed attempt up to most.
  struct ReopenDelays {
    std::chrono::milliseconds first{500};
    std::chrono::milliseconds most{10000};
  };

  virtual ~Transport() = default;

  // How messages name it: the port's path, the link's URL.
  virtual const std::string& Name() const = 0;
  // Opens it, or begins to (Opening()); throws std::system_error when it
  // cannot now, and std::invalid_argument when it never can (an unsupported
  // setting).
  virtual void Open() = 0;
  virtual void Close() = 0;
  // Open and carrying bytes.
  virtual bool IsOpen() const = 0;
  // The descriptor to watch: for bytes, or for the opening's progress; -1
  // while closed.
  virtual int fd() const = 0;
  // Reads what is waiting, up to capacity bytes; 0 when nothing is. Throws
  // std::system_error when the transport is lost.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t capacity) = 0;
  // Writes a whole frame; throws std::system_error when the transport is lost.
  virtual void Write(const std::uint8_t* data, std::size_t length) = 0;

  // An opening under way (a name looked up, a connection made): the line
  // watches fd(), for writing when WantsWrite(), calls Continue() when it is
  // ready and gives up after OpeningTimeout().
  virtual bool Opening() const { return false; }
  virtual bool WantsWrite() const { return false; }
  // Takes the opening a step on; throws std::system_error when it failed.
  virtual void Continue() {}
  virtual std::chrono::milliseconds OpeningTimeout() const { return {}; }
  virtual ReopenDelays Reopen() const { return {}; }
};

}  // namespace hosting
