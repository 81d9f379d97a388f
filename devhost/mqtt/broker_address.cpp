/*
 * Turns broker URLs into host, port and TLS flag by cutting the text down step by step: scheme,
 * trailing slash, then host and port. The first broken rule ends the parse through Refuse, which
 * throws with the URL as Shown masks it. A list is parsed URL by URL and stays in the order given.
 */
#include "broker_address.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "cli/numbers.h"
#include "cli/value_lists.h"

namespace mqtt {
namespace {

constexpr int kPlainPort = 1883;
constexpr int kTlsPort = 8883;

// The URL as a message may show it: a login in it stays out.
std::string Shown(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t at = url.rfind('@');
  if (scheme == std::string::npos || at == std::string::npos || at < scheme) {
    return url;
  }
  return url.substr(0, scheme + 3) + "..." + url.substr(at);
}

[[noreturn]] void Refuse(const std::string& url, const std::string& why) {
  throw std::invalid_argument("a broker URL: '" + Shown(url) + "' " + why);
}

}  // namespace

BrokerAddress ParseBrokerUrl(const std::string& url) {
  BrokerAddress address;
  std::string rest;
  if (url.rfind("mqtt://", 0) == 0) {
    rest = url.substr(7);
  } else if (url.rfind("mqtts://", 0) == 0) {
    rest = url.substr(8);
    address.tls = true;
  } else {
    Refuse(url, "must start with mqtt:// or mqtts://");
  }
  address.port = address.tls ? kTlsPort : kPlainPort;
  // Only one slash is forgiven; a second is refused below as a path.
  if (!rest.empty() && rest.back() == '/') {
    rest.pop_back();
  }
  // Tested before the path and port, as a password may hold '/' or ':' and would draw a misleading
  // reason.
  if (rest.find('@') != std::string::npos) {
    Refuse(url, "holds a login: give --mqtt-user and --mqtt-password-file instead");
  }
  if (rest.find_first_of("/?#") != std::string::npos) {
    Refuse(url, "has a path; give only host and port");
  }
  std::string port;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos) {
      Refuse(url, "has an unclosed '['");
    }
    // "[::1]:1884" has its ']' at 4: the host is "::1", after is ":1884" and the port "1884".
    address.host = rest.substr(1, close - 1);
    const std::string after = rest.substr(close + 1);
    if (!after.empty() && after.front() != ':') {
      Refuse(url, "has text after its IPv6 address");
    }
    port = after.empty() ? "" : after.substr(1);
    if (after == ":") {
      Refuse(url, "has an empty port");
    }
  } else {
    const std::size_t colon = rest.find(':');
    // Without a colon this is npos, and substr takes all of rest.
    address.host = rest.substr(0, colon);
    if (colon != std::string::npos) {
      port = rest.substr(colon + 1);
      if (port.empty()) {
        Refuse(url, "has an empty port");
      }
    }
  }
  if (address.host.empty()) {
    Refuse(url, "names no host");
  }
  // Empty here means no colon was given, so the scheme's default port stays.
  if (!port.empty()) {
    const std::optional<long long> number = cli::WholeNumber(port, 1, 65535);
    if (!number) {
      Refuse(url, "has a port that is not a number from 1 to 65535");
    }
    address.port = static_cast<int>(*number);
  }
  return address;
}

std::vector<Broker> ParseBrokerUrls(const std::string& urls) {
  const std::optional<std::vector<std::string>> items = cli::CommaItems(urls);
  if (!items) {
    throw std::invalid_argument("broker URLs separated by single commas, not '" + Shown(urls) +
                                "'");
  }
  std::vector<Broker> brokers;
  for (const std::string& url : *items) {
    const BrokerAddress address = ParseBrokerUrl(url);
    const bool again = std::any_of(brokers.begin(), brokers.end(), [&address](const Broker& b) {
      return b.address.host == address.host && b.address.port == address.port;
    });
    if (again) {
      Refuse(url, "names a broker given before");
    }
    brokers.push_back({url, address});
  }
  return brokers;
}

}  // namespace mqtt
