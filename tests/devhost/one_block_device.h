#pragma once

#include "sp_modbus.h"

// A device that reads one block a cycle; the reply completes its round. It
// has no values: every name is refused.
class OneBlockDevice final : public SPModbus {
 public:
  static constexpr std::uint16_t kStart = 100;
  static constexpr std::uint16_t kCount = 2;

  int RefreshStatus() override { return modbus_read_registers(kStart, kCount); }
  int process_payload(tab_type /*kind*/, unsigned /*count*/) override { return 0; }
  using SPModbus::LoadFromCache;
  bool LoadFromCache(const unsigned char* /*bytes*/, int /*length*/) override { return false; }
  void RoundDone() override {}
};
