/*
 * Opens a TCP link in steps that its caller drives: Open starts a look-up or a connection, and
 * Continue moves on when the descriptor from fd() is ready. An address that fails gives way to the
 * next one. A failure that ends the attempt, or a later read or write error, goes through Fail,
 * which closes the link and throws std::system_error with its name.
 */
#include "tcp_transport.h"

#include <cerrno>
#include <system_error>

#include "net/tcp_socket.h"

namespace hosting {

void TcpTransport::Open() {
  // On a link already closed this keeps addresses_, so the first opening can use those given at
  // construction.
  Close();
  if (addresses_.empty()) {
    lookup_ = std::make_unique<net::Lookup>(url_.host, url_.port);
    stage_ = Stage::kLookingUp;
    return;
  }
  next_address_ = 0;
  try {
    ConnectNext();
  } catch (const std::system_error& failed) {
    Fail(failed);
  }
}

void TcpTransport::Close() {
  if (stage_ != Stage::kClosed) {
    // A link that was lost may have moved: look the name up again next time.
    addresses_.clear();
  }
  lookup_.reset();
  socket_ = serial::FileDescriptor();
  stage_ = Stage::kClosed;
}

// The descriptor changes during opening, from the look-up's to a new socket for each address
// tried, so ask again after each Continue.
int TcpTransport::fd() const {
  if (stage_ == Stage::kLookingUp) {
    return lookup_->fd();
  }
  return socket_.get();
}

void TcpTransport::Continue() {
  try {
    if (stage_ == Stage::kLookingUp) {
      if (!lookup_->Done()) {
        return;
      }
      addresses_ = lookup_->Take();
      lookup_.reset();
      next_address_ = 0;
      ConnectNext();
    } else if (stage_ == Stage::kConnecting) {
      try {
        net::FinishConnect(socket_.get());
        stage_ = Stage::kOpen;
      } catch (const std::system_error&) {
        // next_address_ is already past the address that failed: with two addresses, a failure of
        // the second finds 2 >= 2 and gives up.
        if (next_address_ >= addresses_.size()) {
          throw;
        }
        ConnectNext();
      }
    }
  } catch (const std::system_error& failed) {
    Fail(failed);
  } catch (const std::runtime_error& failed) {
    Fail(failed);  // the name did not resolve
  }
}

void TcpTransport::ConnectNext() {
  for (;;) {
    const net::Address& address = addresses_.at(next_address_++);
    try {
      bool connected = false;
      socket_ = net::StartConnect(address, connected);
      stage_ = connected ? Stage::kOpen : Stage::kConnecting;
      return;
    } catch (const std::system_error&) {
      if (next_address_ >= addresses_.size()) {
        throw;
      }
    }
  }
}

void TcpTransport::Fail(const std::exception& failed) {
  Close();
  // A system error says its reason itself; a look-up that failed is a host out of reach.
  if (const auto* system = dynamic_cast<const std::system_error*>(&failed)) {
    throw std::system_error(system->code(), name_);
  }
  throw std::system_error(EHOSTUNREACH, std::generic_category(), name_ + ": " + failed.what());
}

std::size_t TcpTransport::Read(std::uint8_t* buffer, std::size_t capacity) {
  try {
    return net::Receive(socket_.get(), buffer, capacity);
  } catch (const std::system_error& lost) {
    Fail(lost);
  }
}

void TcpTransport::Write(const std::uint8_t* data, std::size_t length) {
  try {
    net::Send(socket_.get(), data, length);
  } catch (const std::system_error& lost) {
    Fail(lost);
  }
}

}  // namespace hosting
