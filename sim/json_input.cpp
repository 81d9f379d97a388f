/*
 * Checks JSON text, register keys, register values and seconds for the simulator's inputs and
 * reports what it refuses as a FormatError.
 */
#include "json_input.h"

#include "cli/json_reader.h"

#include <cmath>
#include <sstream>

#include "register_image.h"

namespace sim {

Json::Value ParseJson(const std::string& text) {
  try {
    return cli::ParseJson(text);
  } catch (const cli::JsonError& error) {
    throw FormatError(error.what());
  }
}

std::uint16_t ParseRegisterKey(const std::string& key) {
  const bool digits =
      !key.empty() && key.size() <= 5 && key.find_first_not_of("0123456789") == std::string::npos;
  // Five digits at most keep stol from overflowing; "65536" passes the digit test and is refused
  // here.
  if (!digits || std::stol(key) > 65535) {
    throw FormatError("'" + key + "' is not a register number");
  }
  const auto reg = static_cast<std::uint16_t>(std::stol(key));
  if (!IsServed(reg)) {
    throw FormatError("register " + key + " is outside the read blocks");
  }
  return reg;
}

std::int32_t ParseRegisterValue(const Json::Value& value, const std::string& where) {
  // isInt() must come first, as asInt() throws on a string that is no number. The range spans
  // signed and unsigned readings: -1 and 65535 both become the word 0xFFFF.
  if (!value.isInt() || value.asInt() < -32768 || value.asInt() > 65535) {
    throw FormatError(where + ": expected a whole number from -32768 to 65535");
  }
  return value.asInt();
}

double ParseSeconds(const Json::Value& value, double min, const std::string& where) {
  if (!value.isNumeric() || !std::isfinite(value.asDouble()) || value.asDouble() < min) {
    std::ostringstream message;
    message << where << ": expected seconds, at least " << min;
    throw FormatError(message.str());
  }
  return value.asDouble();
}

}  // namespace sim
