#pragma once

#include <json/value.h>

#include <cstdint>
#include <stdexcept>
#include <string>

// Reading the simulator's JSON inputs (register images and scenarios).
namespace sim {

// A file that cannot be read or does not follow its format.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Strict JSON (cli::ParseJson), a FormatError when it is not.
Json::Value ParseJson(const std::string& text);

// A register key: a decimal register number inside the read blocks.
std::uint16_t ParseRegisterKey(const std::string& key);

// A register value: a whole number from -32768 to 65535, stored as its 16-bit word.
std::int32_t ParseRegisterValue(const Json::Value& value, const std::string& where);
inline std::uint16_t ToWord(std::int32_t value) {
  return static_cast<std::uint16_t>(value & 0xFFFF);
}

// A number of seconds, at least `min`.
double ParseSeconds(const Json::Value& value, double min, const std::string& where);

}  // namespace sim
