/*
 * Tests a register against the ranges in kHoldingRegisters, looks up stored values, and fills an
 * image from a JSON object one member at a time.
 */
#include "register_image.h"

#include "holding_registers.h"
#include "json_input.h"

namespace sim {

bool IsServed(std::uint16_t reg) {
  for (const RegisterRange& range : kHoldingRegisters) {
    if (Contains(range, reg)) {
      return true;
    }
  }
  return false;
}

std::uint16_t RegisterImage::Get(std::uint16_t reg) const {
  // Uses find because operator[] would insert an entry and cannot be called on a const map.
  const auto found = values_.find(reg);
  return found == values_.end() ? 0 : found->second;
}

RegisterImage ParseRegisterImage(const std::string& json_text) {
  const Json::Value root = ParseJson(json_text);
  if (!root.isObject()) {
    throw FormatError("a register image is a JSON object of register to value");
  }
  RegisterImage image;
  for (const std::string& key : root.getMemberNames()) {
    image.Set(ParseRegisterKey(key), ToWord(ParseRegisterValue(root[key], "register " + key)));
  }
  return image;
}

}  // namespace sim
