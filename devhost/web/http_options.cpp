/*
 * Turns the listen option's text into an address and a port, and joins them again for display and
 * for the server's settings.
 */
#include "http_options.h"

#include <arpa/inet.h>

#include "cli/numbers.h"

namespace web {

void ParseListenAddress(const std::string& text, HttpOptions& options) {
  // The last colon, because IPv6 addresses contain some: "[::1]:8080" splits before 8080.
  const std::size_t colon = text.rfind(':');
  std::string address = "127.0.0.1";
  const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
  if (colon != std::string::npos) {
    address = text.substr(0, colon);
    unsigned char bytes[16];
    const bool v6 = address.size() > 2 && address.front() == '[' && address.back() == ']' &&
                    inet_pton(AF_INET6, address.substr(1, address.size() - 2).c_str(), bytes) == 1;
    if (!v6 && inet_pton(AF_INET, address.c_str(), bytes) != 1) {
      throw std::invalid_argument(
          "[ADDR:]PORT with an IPv4 address or a bracketed IPv6 one, not '" + text + "'");
    }
  }
  const std::optional<long long> number = cli::WholeNumber(port, 0, 65535);
  if (!number) {
    throw std::invalid_argument("[ADDR:]PORT with a port from 0 to 65535, not '" + text + "'");
  }
  // Stored only after both parts passed, so a throw leaves options unchanged. The brackets of an
  // IPv6 address stay, as HostAndPort relies on them.
  options.address = address;
  options.port = static_cast<unsigned>(*number);
}

std::string HostAndPort(const std::string& address, unsigned port) {
  return address + ":" + std::to_string(port);
}

}  // namespace web
