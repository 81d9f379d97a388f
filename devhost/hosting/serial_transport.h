/*
 * Carries a line's bytes by passing calls on to a serial::Port that exists just while the
 * transport is open, so the pointer itself is the open state. The stored path and format let Open
 * build a new port after each Close.
 */
#pragma once

#include <memory>
#include <string>

#include "serial/line_format.h"
#include "serial/serial_port.h"
#include "transport.h"

namespace hosting {

// A line's bytes on a serial port, opened exclusively with the line's format.
class SerialTransport final : public Transport {
 public:
  SerialTransport(std::string path, const serial::LineFormat& format)
      : path_(std::move(path)), format_(format) {}

  const std::string& Name() const override { return path_; }
  void Open() override { port_ = std::make_unique<serial::Port>(path_, format_); }
  void Close() override { port_.reset(); }
  bool IsOpen() const override { return port_ != nullptr; }
  int fd() const override { return port_ ? port_->fd() : -1; }
  // Needs an open port: unlike fd(), Read and Write use port_ without a null check.
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    return port_->Read(buffer, capacity);
  }
  void Write(const std::uint8_t* data, std::size_t length) override { port_->Write(data, length); }

 private:
  std::string path_;
  serial::LineFormat format_;
  std::unique_ptr<serial::Port> port_;  // null while closed
};

}  // namespace hosting
