#pragma once

#include <optional>
#include <string>

namespace cli {

// The authority of a URL: a host name, an IPv4 address or a bracketed IPv6
// address, and an optional port.
struct HostPort {
  std::string host;         // without the brackets of an IPv6 address
  std::optional<int> port;  // min_port to 65535; nothing when the text gives none
};

// Splits "host", "host:port", "[v6]" or "[v6]:port"; throws
// std::invalid_argument with the reason ("names no host", "has an empty
// port", ...), to follow the URL in a message.
// min_port 0 lets a listener take any free port.
HostPort SplitHostPort(const std::string& text, int min_port = 1);

}  // namespace cli
