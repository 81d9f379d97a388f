#pragma once

#include <optional>
#include <string>

namespace web {

// The password of an HTTP basic "Authorization" header ("Basic <base64 of
// user:password>"); none when the header is not of that form. The user name
// is not checked: the password alone is the login.
std::optional<std::string> BasicPassword(const char* header);

// Whether the two are equal, in a time that depends on their lengths only,
// not on where they first differ.
bool SameSecret(const std::string& given, const std::string& expected);

}  // namespace web
