#include "mqtt/broker_address.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

struct Good {
  const char* url;
  const char* host;
  int port;
  bool tls;
};

TEST(BrokerUrl, TakesHostPortAndScheme) {
  const Good cases[] = {
      {"mqtt://broker", "broker", 1883, false},
      {"mqtt://broker:1884", "broker", 1884, false},
      {"mqtt://10.0.0.5/", "10.0.0.5", 1883, false},
      {"mqtts://broker.example", "broker.example", 8883, true},
      {"mqtts://broker:443", "broker", 443, true},
      {"mqtt://[::1]:1885", "::1", 1885, false},
      {"mqtts://[fe80::1]", "fe80::1", 8883, true},
  };
  for (const Good& good : cases) {
    const mqtt::BrokerAddress address = mqtt::ParseBrokerUrl(good.url);
    EXPECT_EQ(address.host, good.host) << good.url;
    EXPECT_EQ(address.port, good.port) << good.url;
    EXPECT_EQ(address.tls, good.tls) << good.url;
  }
}

TEST(BrokerUrl, RefusesWhatItCannotUseWithAReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"broker:1883", "must start with"},
      {"tcp://broker", "must start with"},
      {"mqtt://", "names no host"},
      {"mqtt://:1883", "names no host"},
      {"mqtt://broker:", "empty port"},
      {"mqtt://broker:0", "port"},
      {"mqtt://broker:65536", "port"},
      {"mqtt://broker:0x10", "port"},
      {"mqtt://user:secret@broker", "login"},
      {"mqtt://broker/topic", "path"},
      {"mqtt://[::1", "unclosed"},
      {"mqtt://[::1]x", "after its IPv6"},
  };
  for (const auto& [url, reason] : cases) {
    try {
      mqtt::ParseBrokerUrl(url);
      ADD_FAILURE() << url << " was taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos)
          << url << ": " << error.what();
      EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos) << error.what();
    }
  }
}

}  // namespace
