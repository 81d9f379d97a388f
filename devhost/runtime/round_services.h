#pragma once

#include <string>
#include <vector>

#include "clear_checks.h"
#include "smd_vdevice.h"

// What the host does for a device's round: the point checks, the record it
// publishes and the history it saves.
class RoundServices {
 public:
  RoundServices() = default;
  virtual ~RoundServices() = default;
  // Bound by address to a device, and pointing into themselves (clear_checks).
  RoundServices(const RoundServices&) = delete;
  RoundServices& operator=(const RoundServices&) = delete;

  virtual bool CheckThresholdBool(SMDVDevice& device, int kind, const std::string& id,
                                  const std::string& code, const std::string& category,
                                  const std::string& description, bool condition,
                                  unsigned short seq) = 0;
  virtual bool CheckThreshold(SMDVDevice& device, const std::string& id,
                              const std::string& description, const float& value, int seq) = 0;
  virtual bool CheckAOReport(SMDVDevice& device, const std::string& id, float value) = 0;
  virtual bool DoBatchCheckThreshold(SMDVDevice& device, std::vector<rule_value>& values) = 0;
  virtual int SendSP(SMDVDevice& device, int data_id, const unsigned char* bytes, unsigned length,
                     bool urgent) = 0;
  virtual void SaveDeviceHistory(SMDVDevice& device, const unsigned char* bytes,
                                 unsigned length) = 0;

  // The boolean checks the host runtime may answer without a call: those
  // with a false condition that this says need not be forwarded. Read when
  // the services are attached.
  const ClearChecks& clear_checks() const { return *clear_checks_; }

 protected:
  // Services that keep clear_checks answer through it; set before they are
  // attached, and it lasts as long as they do. Others take every check.
  void AnswerClearChecksBy(const ClearChecks& clear_checks) { clear_checks_ = &clear_checks; }

 private:
  const ClearChecks* clear_checks_ = &ClearChecks::ForwardingAll();
};
