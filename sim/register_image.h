#pragma once

#include <cstdint>
#include <map>
#include <string>

// The values the simulator serves.
namespace sim {

// Whether the controller has the holding register.
bool IsServed(std::uint16_t reg);

// Register values; a register never set reads 0.
class RegisterImage {
 public:
  void Set(std::uint16_t reg, std::uint16_t value) { values_[reg] = value; }
  std::uint16_t Get(std::uint16_t reg) const;

 private:
  std::map<std::uint16_t, std::uint16_t> values_;
};

// A JSON object of register number (string key) to value. Throws FormatError.
RegisterImage ParseRegisterImage(const std::string& json_text);

}  // namespace sim
