#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Parity of a serial line's characters.
enum class Parity : std::uint8_t { kNone, kEven, kOdd };

// How a serial port is opened and configured.
struct PortSettings {
  std::string path;
  unsigned baud = 9600;  // 1200 to 115200
  Parity parity = Parity::kNone;
  unsigned stop_bits = 1;  // 1 or 2
};

// True if baud is one the port can be set to.
bool IsSupportedBaud(unsigned baud);

// A raw, non-blocking serial port held exclusively by this process. Works on
// real ports, USB adapters and pseudo-terminals.
class SerialPort {
 public:
  // Opens and configures the port; throws std::system_error naming the path.
  explicit SerialPort(const PortSettings& settings);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  int fd() const { return fd_; }

  // Reads what is waiting, up to capacity bytes; 0 when nothing is. Throws
  // std::system_error when the port is gone (poll also reports POLLHUP then).
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity);
  // Writes all bytes, waiting for the driver when its buffer is full. Throws
  // std::system_error when the port is gone.
  void Write(const std::uint8_t* data, std::size_t length);

 private:
  int fd_ = -1;
  std::string path_;
};
