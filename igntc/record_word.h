#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "igntc_data.h"

// The 16-bit word at a byte offset of a record's bytes, in the record's
// native order.
inline std::uint16_t RecordWord(const unsigned char* record, std::size_t offset) {
  std::uint16_t word = 0;
  std::memcpy(&word, record + offset, sizeof word);
  return word;
}

inline std::uint16_t RecordWord(const Igntc_Data_t& record, std::size_t offset) {
  return RecordWord(reinterpret_cast<const unsigned char*>(&record), offset);
}
