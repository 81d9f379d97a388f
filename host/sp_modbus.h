#pragma once

#include <cstdint>
#include <cstdio>

#include "smd_sp_device.h"

// The host's Modbus RTU master for a serial device.
class SMD_HOST_API SPModbus : public SMDSPDevice {
 public:
  // The driver takes 1, what register reads produce; the other values are ours.
  enum tab_type : int {
    tab_coils = 0,
    tab_holding_registers = 1,
    tab_input_registers = 2,
    tab_discrete_inputs = 3,
  };

  // The most registers one read may return. The size of reg_buf is our
  // choice (the plug-in needs 67). It fixes where SPModbus ends and the
  // plug-in's own members begin: the real host's SPModbus must end there or
  // earlier, or the host's constructor writes into the plug-in's record.
  static constexpr unsigned kMaxRegisters = 125;

  SPModbus();
  ~SPModbus() override;

  int process(unsigned char* bytes, unsigned length) override;
  int InitSetting(const Json::Value& settings) override;

  int modbus_read_registers(int start, int count);

  virtual int process_payload(tab_type kind, unsigned count) = 0;
  virtual int on_error() {
    std::puts("SPModbus get error");
    return 0;
  }

  // Registers of the reply being handled, in native order: entry i is start + i.
  std::uint16_t reg_buf[kMaxRegisters] = {};
};
