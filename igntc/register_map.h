#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "igntc_data.h"

// One read request of the polling cycle and where its registers land.
struct ReadBlock {
  std::uint16_t start;        // first register on the wire
  std::uint16_t count;        // registers requested
  std::size_t record_offset;  // record byte of the first stored register
  const std::uint16_t* kept;  // registers stored, in record order; null: all
  std::size_t kept_count;     // entries of kept
};

// Block 4 (248-314): the registers the record keeps; the other 24 are dropped.
inline constexpr std::uint16_t kGeneratorKept[] = {
    248, 249, 250, 251, 252, 253, 254, 255,                                //
    257, 258, 259, 260, 263, 265, 266, 267, 268, 270, 271, 272, 273, 274,  //
    275, 276, 277, 278, 279, 280, 281, 282, 287, 288, 289, 290, 291, 292,  //
    293, 294, 295, 301, 302, 303, 314,
};

// The read blocks of one cycle, in request order.
inline constexpr std::array kReadBlocks = {
    ReadBlock{12, 6, offsetof(Igntc_Data_t, battery_voltage), nullptr, 0},
    ReadBlock{162, 2, offsetof(Igntc_Data_t, engine_state), nullptr, 0},
    ReadBlock{167, 1, offsetof(Igntc_Data_t, control_mode), nullptr, 0},
    ReadBlock{248, 67, offsetof(Igntc_Data_t, gen_v_l1_n), kGeneratorKept,
              std::size(kGeneratorKept)},
    ReadBlock{5750, 6, offsetof(Igntc_Data_t, alarm1), nullptr, 0},
    ReadBlock{5862, 2, offsetof(Igntc_Data_t, alarm2), nullptr, 0},
    ReadBlock{5951, 49, offsetof(Igntc_Data_t, alarm3), nullptr, 0},
    ReadBlock{6200, 25, offsetof(Igntc_Data_t, alarm4), nullptr, 0},
    ReadBlock{6247, 4, offsetof(Igntc_Data_t, alarm5), nullptr, 0},
};
inline constexpr std::size_t kReadBlockCount = kReadBlocks.size();

// Registers a block stores, in record order.
constexpr std::size_t StoredCount(const ReadBlock& block) {
  return block.kept != nullptr ? block.kept_count : block.count;
}
constexpr std::uint16_t StoredRegister(const ReadBlock& block, std::size_t k) {
  return block.kept != nullptr ? block.kept[k] : static_cast<std::uint16_t>(block.start + k);
}

// The blocks fill the record from byte 4 to the time stamp, back to back.
constexpr bool BlocksTileRecord() {
  std::size_t offset = offsetof(Igntc_Data_t, battery_voltage);
  for (const ReadBlock& block : kReadBlocks) {
    if (block.record_offset != offset) {
      return false;
    }
    for (std::size_t k = 0; k < StoredCount(block); ++k) {
      const std::uint16_t reg = StoredRegister(block, k);
      if (reg < block.start || reg >= block.start + block.count) {
        return false;
      }
    }
    offset += 2 * StoredCount(block);
  }
  return offset == offsetof(Igntc_Data_t, time_stamp);
}
static_assert(BlocksTileRecord(), "read blocks and record layout disagree");
