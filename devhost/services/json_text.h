#pragma once

#include <string>
#include <type_traits>
#include <vector>

namespace services {

// Builds the text of one JSON object with its keys in the order they are
// added (jsoncpp's own writer sorts them). Strings go through jsoncpp's
// writer with "emitUTF8", after ill-formed UTF-8 is replaced.
class JsonObjectText {
 public:
  JsonObjectText& Add(const std::string& key, const std::string& value);
  JsonObjectText& Add(const std::string& key, const char* value);
  JsonObjectText& Add(const std::string& key, bool value);
  // Shortest text that reads back as the same float; null when not finite.
  JsonObjectText& Add(const std::string& key, float value);
  JsonObjectText& Add(const std::string& key, const JsonObjectText& object);

  template <typename Integer,
            std::enable_if_t<
                std::is_integral<Integer>::value && !std::is_same<Integer, bool>::value, int> = 0>
  JsonObjectText& Add(const std::string& key, Integer value) {
    return AddRaw(key, std::to_string(value));
  }

  // A member whose value is already JSON text: an array, say.
  JsonObjectText& AddRaw(const std::string& key, const std::string& json);

  // The object, braces included.
  std::string Text() const;

 private:
  std::string members_;
};

// The shortest text that reads back as the same float; null when not finite.
std::string JsonNumber(float value);

// A JSON array of items that are already JSON text.
std::string JsonArray(const std::vector<std::string>& items);

// A JSON string literal for the text, quotes included.
std::string JsonQuoted(const std::string& text);

}  // namespace services
