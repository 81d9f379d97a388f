#pragma once

#include <json/value.h>

#include "sp_modbus.h"

// What the host does for a device's line: its polling cycle, its port and the
// Modbus master that carries its reads.
class LineServices {
 public:
  virtual ~LineServices() = default;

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
