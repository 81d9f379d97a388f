/*
 * Holds mqtt::FailureText to its exact wording: a 30 s keep-alive is reported as 45 s, one and a
 * half times as long, errno 0 reads as a closed connection, and an unknown code keeps its number.
 */
#include <gtest/gtest.h>
#include <mosquitto.h>

#include <cerrno>
#include <string>

#include "mqtt/broker_link.h"

namespace {

TEST(FailureText, SaysWhatHappenedNotUnknownError) {
  const struct {
    int code;
    int error;
    std::string text;
  } cases[] = {
      {MOSQ_ERR_KEEPALIVE, 0, "no answer from the broker within the keep-alive time (45 s)"},
      {MOSQ_ERR_ERRNO, 0, "the connection was closed"},
      {MOSQ_ERR_ERRNO, ECONNREFUSED, "Connection refused"},
      {MOSQ_ERR_CONN_LOST, 0, "The connection was lost."},
      {MOSQ_ERR_LOOKUP + 100, 0, "libmosquitto error 120"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mqtt::FailureText(c.code, c.error, std::chrono::seconds(30)), c.text) << c.code;
  }
}

}  // namespace
