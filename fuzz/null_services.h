/*
 * Answers each device call at once with false or 0 and calls nothing back, so a harness can drive
 * a device without a port and play the other side of the line itself.
 */
#pragma once

#include "device_services.h"

// A host that answers every call with nothing; it remembers only the last read
// the device asked for, so harnesses can check the polling cycle's requests.
class NullServices : public DeviceServices {
 public:
  // -1 marks that no read was asked for yet, which start 0 could not show. Nothing here resets
  // these fields, so a harness compares them before and after a step.
  int last_read_start = -1;
  int last_read_count = -1;
  int reads = 0;

  bool CheckThresholdBool(SMDVDevice&, int, const std::string&, const std::string&,
                          const std::string&, const std::string&, bool, unsigned short) override {
    return false;
  }
  bool CheckThreshold(SMDVDevice&, const std::string&, const std::string&, const float&,
                      int) override {
    return false;
  }
  bool CheckAOReport(SMDVDevice&, const std::string&, float) override { return false; }
  bool DoBatchCheckThreshold(SMDVDevice&, std::vector<rule_value>&) override { return false; }
  int SendSP(SMDVDevice&, int, const unsigned char*, unsigned, bool) override { return 0; }
  void SaveDeviceHistory(SMDVDevice&, const unsigned char*, unsigned) override {}
  int RefreshStatus(SMDSPDevice&) override { return 0; }
  void Reset(SMDSPDevice&) override {}
  // Delivers no registers; the count of calls tells a repeated request for the same block from no
  // request at all.
  int ReadRegisters(SPModbus&, int start, int count) override {
    last_read_start = start;
    last_read_count = count;
    ++reads;
    return 0;
  }
  int Process(SPModbus&, unsigned char*, unsigned) override { return 0; }
  int SendData(SMDSPDevice&, const unsigned char*, unsigned) override { return 0; }
  bool IsProcessing(const SMDSPDevice&) override { return false; }
  bool IsStalled(const SMDSPDevice&) override { return false; }
  int OpenPort(SMDSPDevice&) override { return 0; }
  int ClosePort(SMDSPDevice&) override { return 0; }
  int InitSetting(SPModbus&, const Json::Value&) override { return 0; }
};
