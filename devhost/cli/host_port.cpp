/*
 * Splits a host from its optional port in two stages: the bracketed and plain forms each fill in
 * the host and port text, then shared checks refuse an empty host, an empty port or one out of
 * range. The first fault found throws, so no partial result is returned.
 */
#include "host_port.h"

#include <stdexcept>

#include "numbers.h"

namespace cli {

HostPort SplitHostPort(const std::string& text, int min_port) {
  HostPort split;
  std::string port;
  bool has_port = false;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos) {
      throw std::invalid_argument("has an unclosed '['");
    }
    // "[::1]:502" has its ']' at 4, so the host is "::1" and the rest ":502".
    split.host = text.substr(1, close - 1);
    const std::string after = text.substr(close + 1);
    if (!after.empty() && after.front() != ':') {
      throw std::invalid_argument("has text after its IPv6 address");
    }
    has_port = !after.empty();
    port = has_port ? after.substr(1) : "";
  } else {
    // The first colon splits, so an IPv6 address needs brackets: a bare "::1" leaves the host
    // empty and is refused.
    const std::size_t colon = text.find(':');
    split.host = text.substr(0, colon);
    has_port = colon != std::string::npos;
    port = has_port ? text.substr(colon + 1) : "";
  }
  if (split.host.empty()) {
    throw std::invalid_argument("names no host");
  }
  if (has_port && port.empty()) {
    throw std::invalid_argument("has an empty port");
  }
  if (has_port) {
    const std::optional<long long> number = WholeNumber(port, min_port, 65535);
    if (!number) {
      throw std::invalid_argument("has a port that is not a number from " +
                                  std::to_string(min_port) + " to 65535");
    }
    split.port = static_cast<int>(*number);
  }
  return split;
}

}  // namespace cli
