#pragma once

#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

namespace net {

// One address of a host, as getaddrinfo gives it.
struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// The TCP addresses of host and port; throws std::runtime_error with
// getaddrinfo's reason when the name does not resolve. It blocks while the
// resolver asks: the programs call it before their loops start.
std::vector<Address> Resolve(const std::string& host, int port);

// A look-up on a thread of its own, so a loop never waits for a resolver:
// fd() turns readable once it is done. A look-up that goes before it is done
// is left to finish on its own.
class Lookup {
 public:
  Lookup(const std::string& host, int port);
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;
  ~Lookup();

  int fd() const;
  bool Done() const;
  // The addresses, once Done(); throws std::runtime_error as Resolve does.
  std::vector<Address> Take();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// "127.0.0.1:502", "[::1]:502": an address as messages show it.
std::string AddressText(const Address& address);

}  // namespace net
