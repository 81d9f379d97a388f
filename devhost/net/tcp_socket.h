#pragma once

#include <cstddef>
#include <cstdint>

#include "io/file_descriptor.h"
#include "lookup.h"

// A TCP stream as both programs use it: non-blocking, TCP_NODELAY (a request
// is one small write that must not wait for more) and TCP keepalive (a
// gateway that vanishes without a word is found within a minute).
namespace net {

// Starts a connection to address; connected tells whether it is made
// already. Throws std::system_error when it fails at once.
serial::FileDescriptor StartConnect(const Address& address, bool& connected);
// The outcome of a connection whose socket turned writable; throws
// std::system_error when it failed.
void FinishConnect(int fd);

// Reads what is waiting, 0 when nothing is; throws std::system_error when
// the peer closed the stream or it broke.
std::size_t Receive(int fd, std::uint8_t* buffer, std::size_t capacity);
// Queues a whole message; throws std::system_error when the stream broke or
// its send buffer is full (the peer has stopped reading).
void Send(int fd, const std::uint8_t* data, std::size_t length);

// Sets the options of a stream (TCP_NODELAY, keepalive) and makes it non-blocking.
void TuneStream(int fd);
// A socket listening on address; throws std::system_error.
serial::FileDescriptor Listen(const Address& address);
// The address a socket is bound to.
Address LocalAddress(int fd);

}  // namespace net
