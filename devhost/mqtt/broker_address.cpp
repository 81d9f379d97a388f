#include "broker_address.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "cli/host_port.h"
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
  if (!rest.empty() && rest.back() == '/') {
    rest.pop_back();
  }
  if (rest.find('@') != std::string::npos) {
    Refuse(url, "holds a login: give --mqtt-user and --mqtt-password-file instead");
  }
  if (rest.find_first_of("/?#") != std::string::npos) {
    Refuse(url, "has a path; give only host and port");
  }
  try {
    const cli::HostPort split = cli::SplitHostPort(rest);
    address.host = split.host;
    address.port = split.port.value_or(address.port);
  } catch (const std::invalid_argument& refused) {
    Refuse(url, refused.what());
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
