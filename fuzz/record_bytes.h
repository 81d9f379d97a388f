#pragma once

#include <array>
#include <cstring>

#include "igntc_data.h"

using RecordBytes = std::array<unsigned char, sizeof(Igntc_Data_t)>;

// The record as the raw bytes the host receives.
inline RecordBytes BytesOf(const Igntc_Data_t& record) {
  RecordBytes bytes;
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}
