/*
 * Checks texts and topic prefixes against MQTT's rules and returns the first problem found as a
 * phrase for a longer message.
 */
#include "mqtt_text.h"

#include <mosquitto.h>

#include <cstdint>
#include <limits>

namespace mqtt {

std::optional<std::string> TextProblem(const std::string& text) {
  if (text.size() > std::numeric_limits<std::uint16_t>::max()) {
    return "over 65535 bytes";
  }
  // The size check above comes first, so the cast to int cannot overflow.
  if (mosquitto_validate_utf8(text.data(), static_cast<int>(text.size())) != MOSQ_ERR_SUCCESS) {
    return "not UTF-8 without control characters";
  }
  return std::nullopt;
}

std::optional<std::string> TopicPrefixProblem(const std::string& prefix) {
  // Emptiness is tested first because front and back need a character.
  if (prefix.empty() || prefix.front() == '/' || prefix.back() == '/' ||
      prefix.find("//") != std::string::npos) {
    return "with an empty level";
  }
  if (prefix.find_first_of("+#") != std::string::npos) {
    return "with a wildcard ('+' or '#')";
  }
  if (prefix.front() == '$') {
    return "starting with '$', which the broker keeps for its own topics";
  }
  return TextProblem(prefix);
}

}  // namespace mqtt
