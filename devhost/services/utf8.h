#pragma once

#include <string>

namespace services {

// The text with each ill-formed UTF-8 sequence replaced by U+FFFD, so it can
// be written as UTF-8 JSON unchanged otherwise.
std::string ValidUtf8(const std::string& text);

}  // namespace services
