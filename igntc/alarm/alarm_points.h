#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How a point is decoded from its alarm word: it is raised when the bits
// from shift on, masked, equal raised.
struct AlarmRule {
  std::uint8_t shift;
  std::uint8_t mask;
  std::uint8_t raised;
};

inline constexpr AlarmRule kLowState{0, 3, 2};     // bits 0-2 hold 2 or 6
inline constexpr AlarmRule kLowSensor{6, 1, 1};    // bit 6 set (bits 6-7 hold 1 or 3)
inline constexpr AlarmRule kHighState{8, 3, 2};    // bits 8-10 hold 2 or 6
inline constexpr AlarmRule kHighSensor{14, 1, 1};  // bit 14 set (bits 14-15 hold 1 or 3)

inline bool AlarmCondition(std::uint16_t word, AlarmRule rule) {
  return (word >> rule.shift & rule.mask) == rule.raised;
}

// One alarm point, with the strings the host receives for it.
struct AlarmPoint {
  std::string id;
  std::string description;
  std::size_t record_offset;
  AlarmRule rule;
};

// Every alarm point in evaluation order, derived once from the word table.
const std::vector<AlarmPoint>& AlarmPoints();
