/*
 * Adds the serial port side of a device: opening, closing, sending and the polling calls.
 * LoadFromCache, RoundDone and InitSetting stay pure, so the class is still abstract.
 */
#pragma once

#include <cstdint>

#include "smd_vdevice.h"

// The host's serial-port device.
class SMD_HOST_API SMDSPDevice : public SMDVDevice {
 public:
  SMDSPDevice();
  ~SMDSPDevice() override;

  void Reset() override;
  int Init(std::weak_ptr<SMDController> controller, unsigned data_id,
           const Json::Value& config) override;
  int RefreshStatus() override;
  int process(unsigned char* bytes, unsigned length) override;
  bool IsProcessing() override;
  bool IsStalled() override;
  int SendData(const unsigned char* bytes, unsigned length) override;
  int SendParityData(const unsigned char* bytes, unsigned length, EnumParity parity) override;
  int OpenPort() override;
  int ClosePort() override;

  // The end of the host members that begin in SMDVDevice.
  std::int32_t poll_step = 0;
  // Three padding bytes follow this one, because baud_rate is aligned to four bytes.
  std::uint8_t base_flag = 0;
  std::int32_t baud_rate = 0;
};
