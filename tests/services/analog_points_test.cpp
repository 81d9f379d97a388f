/*
 * Passes JSON text through ReadAnalogPoints and checks the points it returns by name, the message
 * for each kind of bad configuration, and how OutOfRange judges a value against limits that may be
 * missing.
 */
#include "services/analog_points.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// A parse error fails the test without stopping it, so the message shows which test text was
// malformed.
Json::Value FromText(const std::string& text) {
  Json::CharReaderBuilder builder;
  Json::Value value;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
  return value;
}

TEST(AnalogPoints, ReadsLimitsDeadbandAndDescription) {
  const services::AnalogPoints points = services::ReadAnalogPoints(FromText(R"({
    "IGNTC_battery": {"low": 22.0, "high": 30, "deadband": 0.25, "description": "battery"},
    "rpm": {"high": 1600},
    "bare": {}
  })"));
  ASSERT_EQ(points.size(), 3U);
  const services::AnalogPoint& battery = points.at("IGNTC_battery");
  // The values 22, 30 and 0.25 have exact float forms, so plain equality is enough.
  EXPECT_EQ(battery.low, 22.0F);
  EXPECT_EQ(battery.high, 30.0F);
  EXPECT_EQ(battery.deadband, 0.25F);
  EXPECT_EQ(battery.description, "battery");
  EXPECT_FALSE(points.at("rpm").low.has_value());
  EXPECT_EQ(points.at("rpm").high, 1600.0F);
  // A missing limit stays absent and does not become zero, which would be a real limit. A missing
  // deadband does become zero.
  EXPECT_FALSE(points.at("bare").low || points.at("bare").high);
  EXPECT_EQ(points.at("bare").deadband, 0.0F);
}

// A default Json::Value is null, which means nothing is configured; an array is refused instead.
TEST(AnalogPoints, NullIsNoPoints) {
  EXPECT_TRUE(services::ReadAnalogPoints(Json::Value()).empty());
}

TEST(AnalogPoints, RefusesBadConfigurationNamingThePoint) {
  const struct {
    const char* config;
    const char* message;
  } cases[] = {
      {R"({"p": {"low": "22"}})", "analog point p: \"low\" is not a number"},
      {R"({"p": {"hi": 30}})", "analog point p: unknown key \"hi\""},
      {R"({"p": {"low": 30, "high": 22}})", "analog point p: low is above high"},
      {R"({"p": {"deadband": -1}})", "analog point p: deadband is negative"},
      {R"({"p": {"description": 5}})", "analog point p: \"description\" is not a string"},
      {R"({"p": 22})", "analog point p: is not an object"},
      {R"([1, 2])", "analog points: the configuration is not an object"},
  };
  // The whole message is compared, since it has to name the point and the key at fault. An
  // exception of another type is not caught here and fails the test.
  for (const auto& c : cases) {
    try {
      services::ReadAnalogPoints(FromText(c.config));
      ADD_FAILURE() << "accepted " << c.config;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.message) << c.config;
    }
  }
}

TEST(AnalogPoints, OutOfRangeIsStrictlyBeyondALimit) {
  services::AnalogPoint point;
  // With neither limit set, even a huge value is in range.
  EXPECT_FALSE(services::OutOfRange(point, 1e30F));
  point.low = 22.0F;
  point.high = 30.0F;
  EXPECT_FALSE(services::OutOfRange(point, 22.0F));
  EXPECT_FALSE(services::OutOfRange(point, 30.0F));
  EXPECT_TRUE(services::OutOfRange(point, 21.99F));
  EXPECT_TRUE(services::OutOfRange(point, 30.01F));
}

}  // namespace
