/*
 * Checks the two places where text from outside is parsed: the listen address from the options and
 * the Authorization header of a request. Each test runs tables of accepted and refused input,
 * including values just past a limit. A bad address is reported by an exception, a bad header by
 * an empty optional.
 */
#include <gtest/gtest.h>

#include "web/basic_auth.h"
#include "web/http_options.h"

namespace {

TEST(ListenAddress, APortAloneIsLoopbackAndOtherAddressesMustBeGiven) {
  struct Case {
    const char* text;
    const char* address;  // null: refused
    unsigned port;
  };
  // Port 0 is allowed, while 65536 is one more than 16 bits hold. An IPv6 address needs its
  // brackets, as the last colon of "::1:80" could belong to either part. Host names are refused
  // too.
  for (const Case& c : std::initializer_list<Case>{{"8080", "127.0.0.1", 8080},
                                                   {"0", "127.0.0.1", 0},
                                                   {"0.0.0.0:9000", "0.0.0.0", 9000},
                                                   {"[::1]:80", "[::1]", 80},
                                                   {"[::]:80", "[::]", 80},
                                                   {"65536", nullptr, 0},
                                                   {"-1", nullptr, 0},
                                                   {"", nullptr, 0},
                                                   {"localhost:80", nullptr, 0},
                                                   {"::1:80", nullptr, 0},
                                                   {"1.2.3:80", nullptr, 0},
                                                   {"127.0.0.1:", nullptr, 0},
                                                   {"127.0.0.1:8o", nullptr, 0}}) {
    // Fresh options for each case keep an earlier result from passing for this one.
    web::HttpOptions options;
    if (c.address == nullptr) {
      EXPECT_THROW(web::ParseListenAddress(c.text, options), std::invalid_argument) << c.text;
      continue;
    }
    web::ParseListenAddress(c.text, options);
    EXPECT_EQ(options.address, c.address) << c.text;
    EXPECT_EQ(options.port, c.port) << c.text;
  }
}

// The user name ends at the first colon, so a password may contain colons itself. The scheme is
// matched without regard to case, and an empty password is still a result, unlike a malformed
// header.
TEST(BasicAuth, ThePasswordOfAWellFormedHeaderOnly) {
  // "user:sec:ret", ":pw", "nocolon", "user:" in base64.
  EXPECT_EQ(web::BasicPassword("Basic dXNlcjpzZWM6cmV0"), "sec:ret");
  EXPECT_EQ(web::BasicPassword("basic OnB3"), "pw");
  EXPECT_EQ(web::BasicPassword("Basic dXNlcjo="), "");
  // Besides a missing colon and another scheme these have wrong padding, a character outside the
  // alphabet, no data, or a length that is no multiple of four.
  for (const char* bad : {"Basic bm9jb2xvbg==", "Bearer OnB3", "Basic OnB3=", "Basic O*B3",
                          "Basic ", "Basic OnB3OnB3O", "Basic =OnB"}) {
    EXPECT_FALSE(web::BasicPassword(bad).has_value()) << bad;
  }
  // Null stands for a request without the header.
  EXPECT_FALSE(web::BasicPassword(nullptr).has_value());
}

TEST(BasicAuth, SameSecretOnlyForTheWholePassword) {
  EXPECT_TRUE(web::SameSecret("s3cret", "s3cret"));
  for (const char* wrong : {"s3cre", "s3cret!", "S3cret", "", "s3creu"}) {
    EXPECT_FALSE(web::SameSecret(wrong, "s3cret")) << wrong;
  }
  // Two empty strings are equal but still do not count as a match.
  EXPECT_FALSE(web::SameSecret("", ""));
}

}  // namespace
