/*
 * Printable walks the text once, copying printable ASCII and whole UTF-8 characters and writing
 * the rest as visible escapes.
 */
#include "printable_text.h"

#include <cstddef>
#include <cstdio>

namespace view {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes of the well-formed UTF-8 character at `at`, or 0.
std::size_t CharacterBytes(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t bytes = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    bytes = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    bytes = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    bytes = 4;
  }
  // A character cut off by the end of the text counts as malformed.
  if (bytes == 0 || at + bytes > text.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < bytes; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) {
      return 0;
    }
  }
  return bytes;
}

std::string Escaped(const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string Printable(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += text[at++];
      continue;
    }
    // Control bytes below 0x20 and DEL are escaped too. Only one byte is consumed, so reading
    // resumes at the very next one.
    const std::size_t bytes = byte < 0x80 ? 0 : CharacterBytes(text, at);
    if (bytes == 0) {
      shown += Escaped("\\x%02x", byte);
      ++at;
      continue;
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (byte == 0xC2 && second < 0xA0) {
      shown += Escaped("\\u%04x", second);
    } else {
      shown.append(text, at, bytes);
    }
    at += bytes;
  }
  return shown;
}

}  // namespace view
