#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

// The holding registers the IGNTC controller has. Stated here on the
// controller's side, not taken from the driver's read blocks: a driver that
// asks for the wrong registers must get a refusal from the simulator.
namespace sim {

// Consecutive registers, all of which exist.
struct RegisterRange {
  std::uint16_t first;
  std::uint16_t count;
};

// In address order. A read must lie inside one range.
inline constexpr RegisterRange kHoldingRegisters[] = {
    {12, 6},     // 12 battery voltage x 10; 13-17
    {162, 2},    // 162 engine state; 163
    {167, 1},    // 167 control mode
    {248, 67},   // generator: 248-254 volts, 257-259 amps, ..., 314 engine speed
    {5750, 6},   // alarm block 1
    {5862, 2},   // alarm block 2
    {5951, 49},  // alarm block 3
    {6200, 25},  // alarm block 4
    {6247, 4},   // alarm block 5
};
inline constexpr std::size_t kHoldingRangeCount = std::size(kHoldingRegisters);

constexpr bool Contains(const RegisterRange& range, std::uint16_t reg) {
  return reg >= range.first && reg - range.first < range.count;
}

// Ranges rise and neither touch nor overlap, so each register has one range.
constexpr bool RangesApart() {
  for (std::size_t r = 1; r < kHoldingRangeCount; ++r) {
    const RegisterRange& before = kHoldingRegisters[r - 1];
    if (kHoldingRegisters[r].first <= before.first + before.count) {
      return false;
    }
  }
  return true;
}
static_assert(RangesApart(), "holding register ranges must rise with gaps between them");

}  // namespace sim
