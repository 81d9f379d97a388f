#pragma once

#include <stdexcept>
#include <string>

namespace web {

// Where and how the status server listens.
struct HttpOptions {
  std::string address;    // empty: no server
  unsigned port = 0;      // 0: any free port, told at start
  std::string password;   // empty: no login; read from a file, never given on the command line
  std::string cert_file;  // with key_file: HTTPS
  std::string key_file;
};

// "[ADDR:]PORT" as --http takes it: a port alone listens on 127.0.0.1 only;
// ADDR is an IPv4 address or a bracketed IPv6 one ("[::1]:8080"). Throws
// std::invalid_argument with what was wrong.
void ParseListenAddress(const std::string& text, HttpOptions& options);

// "127.0.0.1:8080", "[::1]:8080": the address and port as a URL shows them.
std::string HostAndPort(const std::string& address, unsigned port);

}  // namespace web
