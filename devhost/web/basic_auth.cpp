/*
 * Reads the password out of a basic login header and compares it with the expected one.
 * BasicPassword strips the scheme, decodes the rest and drops the user name; its result is meant
 * for SameSecret. Malformed input gives no password instead of an error.
 */
#include "basic_auth.h"

#include <cstring>

namespace web {
namespace {

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  return c == '+' ? 62 : c == '/' ? 63 : -1;
}

std::optional<std::string> Base64Decoded(const std::string& text) {
  if (text.size() % 4 != 0) {
    return std::nullopt;
  }
  std::string out;
  unsigned bits = 0;
  int held = 0;
  std::size_t padding = 0;
  for (const char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    const int sextet = Sextet(c);
    // A character outside the alphabet, or data after the first "=", refuses the whole text.
    if (sextet < 0 || padding > 0) {
      return std::nullopt;
    }
    // "TW" gives 19 and 22: 12 bits are held, the upper 8 go out as "M" and 4 stay for the next
    // character.
    bits = (bits << 6U) | static_cast<unsigned>(sextet);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out += static_cast<char>((bits >> static_cast<unsigned>(held)) & 0xFFU);
    }
  }
  if (padding > 2) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<std::string> BasicPassword(const char* header) {
  constexpr const char* kScheme = "Basic ";
  if (header == nullptr || strncasecmp(header, kScheme, std::strlen(kScheme)) != 0) {
    return std::nullopt;
  }
  const std::optional<std::string> pair = Base64Decoded(header + std::strlen(kScheme));
  if (!pair) {
    return std::nullopt;
  }
  // The first colon ends the user name, so "user:a:b" gives "a:b".
  const std::size_t colon = pair->find(':');
  if (colon == std::string::npos) {
    return std::nullopt;
  }
  return pair->substr(colon + 1);
}

bool SameSecret(const std::string& given, const std::string& expected) {
  unsigned char differ = given.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < given.size(); ++i) {
    const char against = i < expected.size() ? expected[i] : '\0';
    differ |= static_cast<unsigned char>(given[i] ^ against);
  }
  // An empty expected secret matches nothing, not even an empty password.
  return differ == 0 && !expected.empty();
}

}  // namespace web
