#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device_services.h"
#include "events.h"
#include "history_store.h"
#include "line.h"
#include "options.h"
#include "publish_store.h"
#include "threshold_services.h"

// Drives one plug-in device: its polling cycles on a shared line and the host
// services its round completions call.
class DeviceRunner : public DeviceServices, private LineClient {
 public:
  using Clock = std::chrono::steady_clock;

  struct Shared {
    services::EventSink& events;
    services::PublishStore& published;
    services::HistoryStore* history;  // null: records are not stored
  };

  // shared belongs to the caller and outlives the runner.
  DeviceRunner(const DeviceConfig& config, std::unique_ptr<SMDSPDevice> device, Line& line,
               const Shared& shared);
  ~DeviceRunner() override;

  // Hands the device its id and settings. A device whose settings throw is
  // reported and takes no part in polling.
  void Configure();
  bool Active() const { return active_; }

  // Starts a cycle when one is due; the host never starts one while the
  // last still waits for a reply.
  void OnTimer(Clock::time_point now);
  // When OnTimer wants to be called next.
  Clock::time_point NextStart() const { return next_start_; }
  bool CycleWaiting() const { return requests_out_ > 0; }

  std::uint64_t Rounds() const { return round_; }
  unsigned DeviceId() const { return config_.device_id; }
  rtu::Counters Counters() const;
  std::vector<std::string> ActiveAlarms() const { return thresholds_.ActiveAlarms(); }

  // DeviceServices.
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
  // LineClient.
  void OnBytes(const std::uint8_t* data, std::size_t length) override;
  void OnReply(const rtu::Reply& reply) override;
  void OnFailure(const rtu::Failure& failure) override;
  void OnPortState(const std::string& message) override;

  void ReportValues();
  void ReportPluginError(const std::string& call, const std::exception& error);

  DeviceConfig config_;
  std::unique_ptr<SMDSPDevice> device_;
  ServicesAttachment attachment_;
  SPModbus* modbus_;
  Line& line_;
  rtu::Tag tag_;
  const Shared& shared_;
  services::ThresholdServices thresholds_;
  bool active_ = false;
  std::uint64_t round_ = 0;
  int published_data_id_ = 0;  // data id of the record this round published
  unsigned requests_out_ = 0;
  unsigned give_ups_in_a_row_ = 0;
  Clock::time_point next_start_ = Clock::time_point::min();
};
