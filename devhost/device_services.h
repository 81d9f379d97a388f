#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "sp_modbus.h"

// What the host does for one device. The host framework's operations forward
// here; a host program installs one per device with AttachServices, so tests
// can record and script every call and the runner can bind real services.
class DeviceServices {
 public:
  virtual ~DeviceServices() = default;

  // Threshold services.
  virtual bool CheckThresholdBool(SMDVDevice& device, int kind, const std::string& id,
                                  const std::string& code, const std::string& category,
                                  const std::string& description, bool condition,
                                  unsigned short seq) = 0;
  virtual bool CheckThreshold(SMDVDevice& device, const std::string& id,
                              const std::string& description, const float& value, int seq) = 0;
  virtual bool CheckAOReport(SMDVDevice& device, const std::string& id, float value) = 0;
  virtual bool DoBatchCheckThreshold(SMDVDevice& device, std::vector<rule_value>& values) = 0;

  // Publishing and history.
  virtual int SendSP(SMDVDevice& device, int data_id, const unsigned char* bytes, unsigned length,
                     bool urgent) = 0;
  virtual void SaveDeviceHistory(SMDVDevice& device, const unsigned char* bytes,
                                 unsigned length) = 0;

  // The serial line and the Modbus master.
  virtual int RefreshStatus(SMDSPDevice& device) = 0;
  virtual void Reset(SMDSPDevice& device) = 0;
  virtual int ReadRegisters(SPModbus& device, int start, int count) = 0;
  virtual int Process(SPModbus& device, unsigned char* bytes, unsigned length) = 0;
  virtual int SendData(SMDSPDevice& device, const unsigned char* bytes, unsigned length) = 0;
  virtual bool IsProcessing(const SMDSPDevice& device) = 0;
  virtual bool IsStalled(const SMDSPDevice& device) = 0;
  virtual int OpenPort(SMDSPDevice& device) = 0;
  virtual int ClosePort(SMDSPDevice& device) = 0;
  virtual int InitSetting(SPModbus& device, const Json::Value& settings) = 0;
};
