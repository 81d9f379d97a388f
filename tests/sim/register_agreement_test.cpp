// The simulator's own table of the controller's registers against the
// registers the driver reads: a wrong range on either side shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "register_map.h"
#include "sim/holding_registers.h"

namespace {

using Registers = std::set<std::uint16_t>;

Registers Minus(const Registers& from, const Registers& taken) {
  Registers left;
  for (const std::uint16_t reg : from) {
    if (taken.count(reg) == 0) {
      left.insert(reg);
    }
  }
  return left;
}

// With gaps between the simulator's ranges, a read block whose registers are
// all served lies inside one range, so the simulator answers it whole.
TEST(RegisterAgreement, TheDriverReadsExactlyTheRegistersTheControllerHas) {
  Registers read;
  for (const ReadBlock& block : kReadBlocks) {
    for (std::uint16_t i = 0; i < block.count; ++i) {
      read.insert(static_cast<std::uint16_t>(block.start + i));
    }
  }
  Registers served;
  for (const sim::RegisterRange& range : sim::kHoldingRegisters) {
    for (std::uint16_t i = 0; i < range.count; ++i) {
      served.insert(static_cast<std::uint16_t>(range.first + i));
    }
  }
  EXPECT_EQ(Minus(read, served), Registers{}) << "read by the driver, unknown to the controller";
  EXPECT_EQ(Minus(served, read), Registers{}) << "the controller's, never read by the driver";
}

}  // namespace
