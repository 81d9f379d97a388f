#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "events.h"

namespace services {

// Builds the text of one JSON object with its keys in the order they are
// added, written in place into a buffer that Clear() keeps for the next
// object. Strings are written as JsonQuoted writes them.
class JsonObjectText {
 public:
  JsonObjectText& Add(std::string_view key, std::string_view value);
  JsonObjectText& Add(std::string_view key, const char* value) {
    return Add(key, std::string_view(value));
  }
  JsonObjectText& Add(std::string_view key, bool value);
  // Shortest text that reads back as the same float; null when not finite.
  JsonObjectText& Add(std::string_view key, float value);
  JsonObjectText& Add(std::string_view key, const JsonObjectText& object);
  // As IsoLocalTime writes it.
  JsonObjectText& Add(std::string_view key, WallTime time);
  JsonObjectText& Add(std::string_view key, long long value);
  JsonObjectText& Add(std::string_view key, unsigned long long value);

  template <typename Integer,
            std::enable_if_t<
                std::is_integral<Integer>::value && !std::is_same<Integer, bool>::value, int> = 0>
  JsonObjectText& Add(std::string_view key, Integer value) {
    if constexpr (std::is_signed<Integer>::value) {
      return Add(key, static_cast<long long>(value));
    } else {
      return Add(key, static_cast<unsigned long long>(value));
    }
  }

  // A string of two lowercase hex digits per byte, as LowerHex writes it.
  JsonObjectText& AddHex(std::string_view key, const std::vector<unsigned char>& bytes);

  // A member whose value is already JSON text: an array, say.
  JsonObjectText& AddRaw(std::string_view key, std::string_view json);
  // Members already written as another object's Members() give them.
  JsonObjectText& AddMembers(std::string_view members);
  // The members added so far, braces aside.
  std::string_view Members() const { return {buffer_.data() + 1, length_ - 1}; }

  // The object, braces included.
  std::string Text() const;
  // The object as a line of its own, newline included; valid until the
  // next change. Add nothing more until Clear().
  std::string_view Line();
  // Starts the next object in the same buffer.
  void Clear() { length_ = 1; }

 private:
  // Where the value goes, after the key and its colon, with room for most bytes of it.
  char* Key(std::string_view key, std::size_t most);
  // Room for most more bytes at the end of the text.
  char* Room(std::size_t most) {
    if (buffer_.size() - length_ < most) {
      Grow(most);
    }
    return buffer_.data() + length_;
  }
  void Grow(std::size_t most);
  // The text now ends at end.
  void EndAt(const char* end) { length_ = static_cast<std::size_t>(end - buffer_.data()); }

  std::string buffer_ = std::string(256, '{');  // the text is its first length_ bytes
  std::size_t length_ = 1;
};

// The shortest text that reads back as the same float; null when not finite.
std::string JsonNumber(float value);

// A JSON array of items that are already JSON text.
std::string JsonArray(const std::vector<std::string>& items);

// A JSON string literal for the text, quotes included: UTF-8 stays as it is,
// each ill-formed part of it becomes U+FFFD, and quotes, backslashes and
// control characters are escaped (\b \f \n \r \t, else \u00xx).
std::string JsonQuoted(std::string_view text);

}  // namespace services
