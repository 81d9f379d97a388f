/*
 * Turns the JSON configuration of analog points into a map keyed by point id, and tests values
 * against a point's limits. ReadAnalogPoints hands each member to ReadPoint, which starts from the
 * defaults and overwrites only what the object gives. The first problem leaves as an exception
 * through Refuse, so a caller gets the whole map or none of it.
 */
#include "analog_points.h"

#include <stdexcept>

namespace services {
namespace {

[[noreturn]] void Refuse(const std::string& id, const std::string& why) {
  throw std::invalid_argument("analog point " + id + ": " + why);
}

float ReadNumber(const std::string& id, const std::string& key, const Json::Value& value) {
  if (!value.isNumeric()) {
    Refuse(id, "\"" + key + "\" is not a number");
  }
  return static_cast<float>(value.asDouble());
}

AnalogPoint ReadPoint(const std::string& id, const Json::Value& config) {
  if (!config.isObject()) {
    Refuse(id, "is not an object");
  }
  AnalogPoint point;
  for (const std::string& key : config.getMemberNames()) {
    const Json::Value& value = config[key];
    if (key == "low") {
      point.low = ReadNumber(id, key, value);
    } else if (key == "high") {
      point.high = ReadNumber(id, key, value);
    } else if (key == "deadband") {
      point.deadband = ReadNumber(id, key, value);
    } else if (key == "description") {
      if (!value.isString()) {
        Refuse(id, "\"description\" is not a string");
      }
      point.description = value.asString();
    } else {
      Refuse(id, "unknown key \"" + key + "\"");
    }
  }
  // Compared only after the loop, when both limits are in. Equal limits pass and leave a single
  // value in range.
  if (point.low && point.high && *point.low > *point.high) {
    Refuse(id, "low is above high");
  }
  // Written as a negation so that a NaN, which fails every comparison, is refused too.
  if (!(point.deadband >= 0.0F)) {
    Refuse(id, "deadband is negative");
  }
  return point;
}

}  // namespace

AnalogPoints ReadAnalogPoints(const Json::Value& config) {
  AnalogPoints points;
  if (config.isNull()) {
    return points;
  }
  if (!config.isObject()) {
    throw std::invalid_argument("analog points: the configuration is not an object");
  }
  for (const std::string& id : config.getMemberNames()) {
    points.emplace(id, ReadPoint(id, config[id]));
  }
  return points;
}

bool OutOfRange(const AnalogPoint& point, float value) {
  // The limits themselves are in range: with low 2 and high 8, 8 passes and 8.5 does not.
  return (point.low && !(value >= *point.low)) || (point.high && !(value <= *point.high));
}

}  // namespace services
