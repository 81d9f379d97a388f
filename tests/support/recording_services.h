#pragma once

#include <json/value.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/device_services.h"

// One call the device made into the host, with its arguments.
struct HostCall {
  explicit HostCall(std::string name) : op(std::move(name)) {}

  std::string op;
  int kind = 0;  // CheckThresholdBool's integer, CheckThreshold's last argument
  std::string id;
  std::string code;
  std::string category;
  std::string description;
  double value = 0.0;  // condition (0/1) or analog value
  int seq = 0;
  int data_id = 0;
  std::vector<unsigned char> bytes;  // SendSP and SaveDeviceHistory
  bool urgent = false;
  int start = 0;  // ReadRegisters
  int count = 0;
  std::size_t rule_values = 0;  // DoBatchCheckThreshold
};

// A host that records every call in order and answers as scripted.
class RecordingServices : public RoundServices, public LineServices {
 public:
  std::vector<HostCall> calls;
  std::deque<bool> ao_report_results;  // popped per CheckAOReport; false when empty
  bool batch_result = false;
  int init_setting_result = 0;
  int init_setting_calls = 0;
  // Called with each call after it is recorded; may throw to fail the host call.
  std::function<void(const HostCall&)> on_call;

  // Calls with this operation name, in order.
  std::vector<HostCall> Calls(const std::string& op) const;
  std::vector<std::string> Ops() const;

  bool CheckThresholdBool(SMDVDevice& device, int kind, const std::string& id,
                          const std::string& code, const std::string& category,
                          const std::string& description, bool condition,
                          unsigned short seq) override;
  bool CheckThreshold(SMDVDevice& device, const std::string& id, const std::string& description,
                      const float& value, int seq) override;
  bool CheckAOReport(SMDVDevice& device, const std::string& id, float value) override;
  bool DoBatchCheckThreshold(SMDVDevice& device, std::vector<rule_value>& values) override;
  int SendSP(SMDVDevice& device, int data_id, const unsigned char* bytes, unsigned length,
             bool urgent) override;
  void SaveDeviceHistory(SMDVDevice& device, const unsigned char* bytes, unsigned length) override;
  int RefreshStatus(SMDSPDevice& device) override;
  void Reset(SMDSPDevice& device) override;
  int ReadRegisters(SPModbus& device, int start, int count) override;
  int Process(SPModbus& device, unsigned char* bytes, unsigned length) override;
  int SendData(SMDSPDevice& device, const unsigned char* bytes, unsigned length) override;
  bool IsProcessing(const SMDSPDevice& device) override;
  bool IsStalled(const SMDSPDevice& device) override;
  int OpenPort(SMDSPDevice& device) override;
  int ClosePort(SMDSPDevice& device) override;
  int InitSetting(SPModbus& device, const Json::Value& settings) override;

 private:
  void Record(HostCall call);
};
