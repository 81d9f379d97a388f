#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "igntc.h"
#include "recording_services.h"

// The record as the bytes the host receives.
inline std::vector<unsigned char> RecordBytes(const Igntc_Data_t& record) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  return {bytes, bytes + sizeof record};
}

// An IGNTC device bound to a recording host.
class DeviceTest : public ::testing::Test {
 protected:
  // Delivers one reply of the given registers, as the Modbus master would.
  int Reply(const std::vector<std::uint16_t>& registers,
            SPModbus::tab_type kind = SPModbus::tab_holding_registers) {
    std::copy(registers.begin(), registers.end(), device.reg_buf);
    return device.process_payload(kind, static_cast<unsigned>(registers.size()));
  }

  RecordingServices host;
  IGNTC device;
  ServicesAttachment attachment = AttachServices(device, host);
};
