#pragma once

#include <string>

namespace web {

// The status page, compiled in: one HTML file with its own style and script,
// which carry the nonce that the response's content security policy allows.
std::string StatusPage(const std::string& nonce);

}  // namespace web
