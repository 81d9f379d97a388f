#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How a point is decoded from its alarm word.
enum class AlarmRule : std::uint8_t {
  kLowState,    // bits 0-2 hold 2 or 6
  kLowSensor,   // bit 6 set
  kHighState,   // bits 8-10 hold 2 or 6
  kHighSensor,  // bit 14 set
};

bool AlarmCondition(std::uint16_t word, AlarmRule rule);

// One alarm point, with the strings the host receives for it.
struct AlarmPoint {
  std::string id;
  std::string description;
  std::size_t record_offset;
  AlarmRule rule;
};

// Every alarm point in evaluation order, derived once from the word table.
const std::vector<AlarmPoint>& AlarmPoints();
