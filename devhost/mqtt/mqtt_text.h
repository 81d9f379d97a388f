#pragma once

#include <optional>
#include <string>

namespace mqtt {

// Why MQTT or libmosquitto would refuse the text, in words for a message, or
// nothing when it is taken: UTF-8 without control characters or
// non-characters, at most 65,535 bytes.
std::optional<std::string> TextProblem(const std::string& text);

// As TextProblem, and the first levels of topics devhost publishes to: no
// wildcards ('+', '#'), no empty level, and no '$' first, which brokers keep
// for their own topics ($SYS) and drop when a client publishes there.
std::optional<std::string> TopicPrefixProblem(const std::string& prefix);

}  // namespace mqtt
