// The host framework's side of the device classes: every operation a plug-in
// calls is forwarded to the services attached to the device.
#include <stdexcept>

#include "device_services.h"
#include "services_lookup.h"

SMDVDevice::SMDVDevice() = default;
SMDVDevice::~SMDVDevice() { DetachServices(*this); }

int SMDVDevice::DeviceIoControl(int /*code*/, const void* /*in*/, int /*in_size*/, void* /*out*/,
                                int /*out_size*/, int& returned) {
  returned = 0;
  return -1;  // no control codes on this host
}

int SMDVDevice::InitV(SMDVDevice* /*parent*/, unsigned data_id, const Json::Value& /*config*/) {
  data_id_ = data_id;
  return 0;
}

bool SMDVDevice::IsSupportDevice(const std::string& type) const { return type == DeviceType(); }

int SMDVDevice::SendSP(int data_id, const unsigned char* bytes, unsigned length, bool urgent) {
  return RoundServicesOf(*this).SendSP(*this, data_id, bytes, length, urgent);
}

// Serial devices carry no digital or analog channels of the host's own.
int SMDVDevice::SendDelayData(int /*index*/) { return -1; }
int SMDVDevice::SendDoData(int /*index*/, char /*value*/) { return -1; }
int SMDVDevice::ReadDi(int /*index*/) { return -1; }
float SMDVDevice::ReadAi(int /*index*/) { throw std::out_of_range("不支持变量"); }

float SMDVDevice::Get_SP_Value(unsigned index, const std::string& name) {
  return Get_Value(index, name);
}

namespace {

// Out of line, so that a check answered without it saves no registers; it
// takes the member's arguments in the member's places, so the member jumps
// to it.
[[gnu::noinline]] bool ForwardCheckThresholdBool(SMDVDevice& device, int kind,
                                                 const std::string& id, const std::string& code,
                                                 const std::string& category,
                                                 const std::string& description, bool condition,
                                                 unsigned short seq) {
  return RoundServicesOf(device).CheckThresholdBool(device, kind, id, code, category, description,
                                                    condition, seq);
}

}  // namespace

// Most of a round's checks are of clear points that stay clear: the services
// let those be answered here (see ClearChecks).
bool SMDVDevice::CheckThresholdBool(int kind, const std::string& id, const std::string& code,
                                    const std::string& category, const std::string& description,
                                    bool condition, unsigned short seq) {
  if (!condition) {
    const services_lookup::Binding* kept = services_lookup::Kept(*this);
    if (kept != nullptr && !kept->clear_checks->Forwarded(id)) {
      return false;
    }
  }
  return ForwardCheckThresholdBool(*this, kind, id, code, category, description, condition, seq);
}

bool SMDVDevice::CheckThreshold(const std::string& id, const std::string& description,
                                const float& value, int seq) {
  return RoundServicesOf(*this).CheckThreshold(*this, id, description, value, seq);
}

bool SMDVDevice::CheckAOReport(const std::string& id, float value) {
  return RoundServicesOf(*this).CheckAOReport(*this, id, value);
}

bool SMDVDevice::DoBatchCheckThreshold(std::vector<rule_value>& values) {
  return RoundServicesOf(*this).DoBatchCheckThreshold(*this, values);
}

void SMDVDevice::SaveDeviceHistory(const unsigned char* bytes, unsigned length) {
  RoundServicesOf(*this).SaveDeviceHistory(*this, bytes, length);
}

SMDSPDevice::SMDSPDevice() = default;
SMDSPDevice::~SMDSPDevice() = default;

void SMDSPDevice::Reset() { LineServicesOf(*this).Reset(*this); }

int SMDSPDevice::Init(std::weak_ptr<SMDController> /*controller*/, unsigned data_id,
                      const Json::Value& config) {
  return InitV(nullptr, data_id, config);
}

int SMDSPDevice::RefreshStatus() { return LineServicesOf(*this).RefreshStatus(*this); }
int SMDSPDevice::process(unsigned char* /*bytes*/, unsigned /*length*/) { return 0; }
bool SMDSPDevice::IsProcessing() { return LineServicesOf(*this).IsProcessing(*this); }
bool SMDSPDevice::IsStalled() { return LineServicesOf(*this).IsStalled(*this); }

int SMDSPDevice::SendData(const unsigned char* bytes, unsigned length) {
  return LineServicesOf(*this).SendData(*this, bytes, length);
}

// The line's character format is fixed when the port opens.
int SMDSPDevice::SendParityData(const unsigned char* bytes, unsigned length,
                                EnumParity /*parity*/) {
  return SendData(bytes, length);
}

int SMDSPDevice::OpenPort() { return LineServicesOf(*this).OpenPort(*this); }
int SMDSPDevice::ClosePort() { return LineServicesOf(*this).ClosePort(*this); }

SPModbus::SPModbus() = default;
SPModbus::~SPModbus() = default;

int SPModbus::process(unsigned char* bytes, unsigned length) {
  return LineServicesOf(*this).Process(*this, bytes, length);
}

int SPModbus::InitSetting(const Json::Value& settings) {
  return LineServicesOf(*this).InitSetting(*this, settings);
}

int SPModbus::modbus_read_registers(int start, int count) {
  return LineServicesOf(*this).ReadRegisters(*this, start, count);
}
