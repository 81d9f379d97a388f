#pragma once

#include <string>

namespace mqtt {

// One MQTT publication.
struct Message {
  std::string topic;
  std::string payload;
  int qos = 0;
  bool retain = false;
};

}  // namespace mqtt
