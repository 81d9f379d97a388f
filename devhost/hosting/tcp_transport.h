#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "io/file_descriptor.h"
#include "net/link_url.h"
#include "net/lookup.h"
#include "transport.h"

namespace hosting {

// A line's bytes on a TCP link to a gateway or a serial device server. It
// opens in steps that never wait: the host's addresses are looked up on a
// thread of their own (except the first time: the runner resolves them at
// start, where a name that does not resolve is bad input), then each address
// is tried with a connection that does not block. A lost link is opened
// again from 1 s, doubling to 30 s.
class TcpTransport final : public Transport {
 public:
  // addresses: the link's host as resolved at start, tried at the first opening.
  TcpTransport(std::string name, net::LinkUrl url, std::vector<net::Address> addresses,
               std::chrono::milliseconds opening_timeout)
      : name_(std::move(name)),
        url_(std::move(url)),
        addresses_(std::move(addresses)),
        opening_timeout_(opening_timeout) {}

  const std::string& Name() const override { return name_; }
  void Open() override;
  void Close() override;
  bool IsOpen() const override { return stage_ == Stage::kOpen; }
  int fd() const override;
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override;
  void Write(const std::uint8_t* data, std::size_t length) override;

  bool Opening() const override {
    return stage_ == Stage::kLookingUp || stage_ == Stage::kConnecting;
  }
  bool WantsWrite() const override { return stage_ == Stage::kConnecting; }
  void Continue() override;
  std::chrono::milliseconds OpeningTimeout() const override { return opening_timeout_; }
  ReopenDelays Reopen() const override {
    return {std::chrono::seconds(1), std::chrono::seconds(30)};
  }

 private:
  enum class Stage { kClosed, kLookingUp, kConnecting, kOpen };

  // Connects to the next address; throws once none is left.
  void ConnectNext();
  [[noreturn]] void Fail(const std::exception& failed);

  std::string name_;
  net::LinkUrl url_;
  std::vector<net::Address> addresses_;  // to try, in order; empty: look up first
  std::size_t next_address_ = 0;
  std::chrono::milliseconds opening_timeout_;
  Stage stage_ = Stage::kClosed;
  std::unique_ptr<net::Lookup> lookup_;  // while looking up
  serial::FileDescriptor socket_;        // while connecting and open
};

}  // namespace hosting
