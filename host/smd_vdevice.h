#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vdevice_interface.h"

// The host's virtual device: threshold, publishing and history services.
class SMD_HOST_API SMDVDevice : public VDeviceInterface {
 public:
  SMDVDevice();
  ~SMDVDevice() override;

  int DeviceIoControl(int code, const void* in, int in_size, void* out, int out_size,
                      int& returned) override;
  int InitV(SMDVDevice* parent, unsigned data_id, const Json::Value& config) override;
  bool IsSupportDevice(const std::string& type) const override;
  std::shared_ptr<SMDVDevice> GetChildVDevice(unsigned /*index*/) override { return {}; }
  std::vector<std::shared_ptr<SMDVDevice>> GetAllChildVDevices() override { return {}; }
  int SendSP(int data_id, const unsigned char* bytes, unsigned length, bool urgent) override;
  int SendDelayData(int index) override;
  int SendDoData(int index, char value) override;
  int ReadDi(int index) override;
  float ReadAi(int index) override;
  float Get_SP_Value(unsigned index, const std::string& name) override;

  bool CheckThresholdBool(int kind, const std::string& id, const std::string& code,
                          const std::string& category, const std::string& description,
                          bool condition, unsigned short seq);
  bool CheckThreshold(const std::string& id, const std::string& description, const float& value,
                      int seq);
  bool CheckAOReport(const std::string& id, float value);
  bool DoBatchCheckThreshold(std::vector<rule_value>& values);
  void SaveDeviceHistory(const unsigned char* bytes, unsigned length);

  // The host members, in the host's object order (SMDSPDevice continues the
  // list). The plug-in reads and writes them by offset inside the real host's
  // object: nothing of ours goes among them. Which class holds which member
  // is our choice; only the offsets count.
  std::uint16_t check_index = 0;
  boost::posix_time::ptime last_update;
  bool data_ready = false;
  std::vector<rule_value> rule_values;
  bool report_pending = false;
  std::vector<std::string> ao_points;
  std::map<std::string, float> ao_values;
  std::map<std::string, int> threshold_levels;
  std::map<std::string, float> threshold_values;
};
