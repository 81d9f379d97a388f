/*
 * Resolves host names to socket addresses, either in the caller's thread or in the background, and
 * formats addresses for messages. Lookup runs Resolve on a detached thread and keeps the outcome
 * in a Shared block that both sides own. The thread stores the addresses or the error, sets done
 * and then writes to an eventfd, which wakes a loop that polls fd().
 */
#include "lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "io/file_descriptor.h"

namespace net {

std::vector<Address> Resolve(const std::string& host, int port) {
  addrinfo hints{};
  // Either IPv4 or IPv6 will do. Asking for stream sockets keeps getaddrinfo from listing each
  // address once per socket type.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int result = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (result != 0) {
    // EAI_SYSTEM means that the reason is in errno; the other codes have texts of their own.
    throw std::runtime_error("cannot resolve " + host + ": " +
                             (result == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(result)));
  }
  std::vector<Address> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    Address address;
    std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
    addresses.push_back(address);
  }
  freeaddrinfo(found);
  return addresses;
}

// The mutex guards done, addresses and error. The descriptor is set before the thread starts and
// does not change.
struct Lookup::Shared {
  std::mutex mutex;
  bool done = false;
  std::vector<Address> addresses;
  std::string error;  // empty when the name resolved
  serial::FileDescriptor event{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};

Lookup::Lookup(const std::string& host, int port) : shared_(std::make_shared<Shared>()) {
  if (!shared_->event.IsOpen()) {
    throw std::system_error(errno, std::generic_category(), "eventfd");
  }
  // The thread holds the shared state, so a look-up let go early ends safely.
  std::thread([shared = shared_, host, port] {
    std::vector<Address> addresses;
    std::string error;
    try {
      addresses = Resolve(host, port);
    } catch (const std::exception& failed) {
      error = failed.what();
    }
    const std::lock_guard<std::mutex> lock(shared->mutex);
    shared->addresses = std::move(addresses);
    shared->error = std::move(error);
    // Set before the write below, so a loop woken by fd() finds Done() true. No method here reads
    // the counter, so fd() stays readable.
    shared->done = true;
    const std::uint64_t one = 1;
    // One write to a fresh counter cannot fail.
    const ssize_t written = write(shared->event.get(), &one, sizeof one);
    static_cast<void>(written);
  }).detach();
}

Lookup::~Lookup() = default;

int Lookup::fd() const { return shared_->event.get(); }

bool Lookup::Done() const {
  const std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->done;
}

// Gives a copy, so it can be called again. Before Done() it would return an empty list without an
// error.
std::vector<Address> Lookup::Take() {
  const std::lock_guard<std::mutex> lock(shared_->mutex);
  if (!shared_->error.empty()) {
    throw std::runtime_error(shared_->error);
  }
  return shared_->addresses;
}

std::string AddressText(const Address& address) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (address.storage.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address.storage);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6->sin6_port));
  }
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address.storage);
  inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(v4->sin_port));
}

}  // namespace net
