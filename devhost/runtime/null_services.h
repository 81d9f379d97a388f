#pragma once

#include <string>
#include <vector>

#include "line_services.h"
#include "round_services.h"

// Services that do nothing and report nothing changed: for measuring the
// plug-in alone and for harnesses that need no host, or only one role of it.
class NullRoundServices : public RoundServices {
 public:
  // No point is ever in alarm: the runtime answers every clear check it can.
  NullRoundServices() {
    never_in_alarm_.ForwardAll(false);
    AnswerClearChecksBy(never_in_alarm_);
  }

  bool CheckThresholdBool(SMDVDevice& /*device*/, int /*kind*/, const std::string& /*id*/,
                          const std::string& /*code*/, const std::string& /*category*/,
                          const std::string& /*description*/, bool /*condition*/,
                          unsigned short /*seq*/) override {
    return false;
  }
  bool CheckThreshold(SMDVDevice& /*device*/, const std::string& /*id*/,
                      const std::string& /*description*/, const float& /*value*/,
                      int /*seq*/) override {
    return false;
  }
  bool CheckAOReport(SMDVDevice& /*device*/, const std::string& /*id*/, float /*value*/) override {
    return false;
  }
  bool DoBatchCheckThreshold(SMDVDevice& /*device*/, std::vector<rule_value>& /*values*/) override {
    return false;
  }
  int SendSP(SMDVDevice& /*device*/, int /*data_id*/, const unsigned char* /*bytes*/,
             unsigned /*length*/, bool /*urgent*/) override {
    return 0;
  }
  void SaveDeviceHistory(SMDVDevice& /*device*/, const unsigned char* /*bytes*/,
                         unsigned /*length*/) override {}

 private:
  ClearChecks never_in_alarm_;
};

class NullLineServices : public LineServices {
 public:
  int RefreshStatus(SMDSPDevice& /*device*/) override { return 0; }
  void Reset(SMDSPDevice& /*device*/) override {}
  int ReadRegisters(SPModbus& /*device*/, int /*start*/, int /*count*/) override { return 0; }
  int Process(SPModbus& /*device*/, unsigned char* /*bytes*/, unsigned length) override {
    return static_cast<int>(length);
  }
  int SendData(SMDSPDevice& /*device*/, const unsigned char* /*bytes*/, unsigned length) override {
    return static_cast<int>(length);
  }
  bool IsProcessing(const SMDSPDevice& /*device*/) override { return false; }
  bool IsStalled(const SMDSPDevice& /*device*/) override { return false; }
  int OpenPort(SMDSPDevice& /*device*/) override { return 0; }
  int ClosePort(SMDSPDevice& /*device*/) override { return 0; }
  int InitSetting(SPModbus& /*device*/, const Json::Value& /*settings*/) override { return 0; }
};

// A host whose every service does nothing.
class NullServices : public NullRoundServices, public NullLineServices {};
