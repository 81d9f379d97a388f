/*
 * Checks how link URLs are read: the framing, host and port of accepted texts, the messages for
 * refused ones, and the question whether a text is a link at all. Each table row is one URL with
 * its expected outcome, and the URL is printed on a failure to tell the rows apart.
 */
#include "net/link_url.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

struct Good {
  const char* text;
  net::Framing framing;
  const char* host;
  int port;
};

TEST(LinkUrl, TakesBothFormsAndEveryKindOfHost) {
  const Good cases[] = {
      {"tcp://gateway", net::Framing::kModbusTcp, "gateway", 502},
      {"tcp://10.0.0.5:1502", net::Framing::kModbusTcp, "10.0.0.5", 1502},
      {"tcp://[::1]", net::Framing::kModbusTcp, "::1", 502},
      {"rtu+tcp://moxa.site:4001", net::Framing::kRtu, "moxa.site", 4001},
      {"rtu+tcp://[fe80::1]:8899", net::Framing::kRtu, "fe80::1", 8899},
  };
  for (const Good& good : cases) {
    const net::LinkUrl url = net::ParseLinkUrl(good.text);
    EXPECT_EQ(url.framing, good.framing) << good.text;
    EXPECT_EQ(url.host, good.host) << good.text;
    EXPECT_EQ(url.port, good.port) << good.text;
  }
}

TEST(LinkUrl, RefusesWithTheTextAndAReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"udp://gateway:502", "must start with tcp://"},
      {"modbus://gateway", "must start with tcp://"},
      {"tcp://", "names no host"},
      {"tcp://:502", "names no host"},
      {"tcp://gateway:", "empty port"},
      {"tcp://gateway:0", "from 1 to 65535"},
      {"tcp://gateway:65536", "from 1 to 65535"},
      {"tcp://gateway:50x", "from 1 to 65535"},
      {"rtu+tcp://server", "names no port"},
      {"tcp://gateway/unit/3", "more than a host and a port"},
      {"tcp://user@gateway", "more than a host and a port"},
      {"tcp://[::1", "unclosed"},
      {"tcp://[::1]502", "after its IPv6"},
  };
  for (const auto& [text, reason] : cases) {
    try {
      net::ParseLinkUrl(text);
      // Reached only when nothing was thrown; an exception of another type passes the catch below
      // and fails the test too.
      ADD_FAILURE() << text << " was taken";
    } catch (const std::invalid_argument& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(reason), std::string::npos) << text << ": " << message;
      EXPECT_NE(message.find(text), std::string::npos) << message;
    }
  }
}

TEST(LinkUrl, OnlyAListenerTakesPortZero) {
  EXPECT_EQ(net::ParseLinkUrl("tcp://127.0.0.1:0", true).port, 0);
  EXPECT_THROW(net::ParseLinkUrl("tcp://127.0.0.1:0"), std::invalid_argument);
}

TEST(LinkUrl, TellsLinksFromDevicePaths) {
  EXPECT_TRUE(net::IsLinkUrl("tcp://gateway"));
  EXPECT_TRUE(net::IsLinkUrl("ftp://gateway"));  // refused later, as a link
  EXPECT_FALSE(net::IsLinkUrl("/dev/ttyUSB0"));
  // A bare name without any slash must still count as a device path.
  EXPECT_FALSE(net::IsLinkUrl("ttyS1"));
}

}  // namespace
