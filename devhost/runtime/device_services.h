#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sp_modbus.h"

// What the host does for one device. The host framework's operations forward
// here; a host program attaches one per device with AttachServices, so tests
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

// Keeps a device bound to its services; the binding ends when the handle goes
// or the device does, whichever comes first.
class ServicesAttachment {
 public:
  ServicesAttachment() = default;
  ServicesAttachment(ServicesAttachment&& other) noexcept;
  ServicesAttachment& operator=(ServicesAttachment&& other) noexcept;
  ServicesAttachment(const ServicesAttachment&) = delete;
  ServicesAttachment& operator=(const ServicesAttachment&) = delete;
  ~ServicesAttachment();

 private:
  friend ServicesAttachment AttachServices(const SMDVDevice& device, DeviceServices& services);
  ServicesAttachment(const SMDVDevice* device, std::uint64_t binding);
  void Release();

  const SMDVDevice* device_ = nullptr;
  std::uint64_t binding_ = 0;  // which binding of device_ this handle ends
};

// The host runtime keeps each device's services beside the device, in a table
// keyed by the device object: the host's members are the host's layout, with
// nothing of ours among them. A second attach replaces the first binding.
// services must outlive the handle or the device.
[[nodiscard]] ServicesAttachment AttachServices(const SMDVDevice& device, DeviceServices& services);

// The services bound to device; std::logic_error when it has none.
DeviceServices& ServicesOf(const SMDVDevice& device);

// Ends device's binding; the host framework calls it when a device is destroyed.
void DetachServices(const SMDVDevice& device);
