#pragma once

#include <string>
#include <vector>

namespace mqtt {

// Where the broker listens, from "mqtt://host[:port]" or "mqtts://host[:port]"
// (TLS). An IPv6 address goes in brackets: "mqtt://[::1]:1883".
struct BrokerAddress {
  std::string host;
  int port = 1883;
  bool tls = false;
};

// Throws std::invalid_argument with a one-line reason. A user or password in
// the URL is refused: it would show in the process list.
BrokerAddress ParseBrokerUrl(const std::string& url);

// One broker of the list the host may publish to.
struct Broker {
  std::string url;  // as given, for reports
  BrokerAddress address;
};

// A comma list of broker URLs, each checked by ParseBrokerUrl, none empty or
// given twice; throws std::invalid_argument with a one-line reason.
std::vector<Broker> ParseBrokerUrls(const std::string& urls);

}  // namespace mqtt
