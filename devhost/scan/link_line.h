#pragma once

#include <chrono>
#include <string>

#include "bus_scan.h"
#include "io/file_descriptor.h"

namespace scan {

// Connects to the link at url (tcp:// or rtu+tcp://) within timeout;
// throws std::runtime_error naming it, or when a stop signal comes on stop_fd.
serial::FileDescriptor ConnectLink(const std::string& url, std::chrono::milliseconds timeout,
                                   int stop_fd);

// A scan's line over a TCP link: the settings of the serial line behind the
// gateway or device server are its own, so setting them does nothing.
class LinkLine final : public ScanLine {
 public:
  explicit LinkLine(int fd) : fd_(fd) {}
  void SetFormat(const serial::LineFormat& /*format*/) override {}
  void Write(const std::uint8_t* data, std::size_t length) override;

 private:
  int fd_;
};

}  // namespace scan
