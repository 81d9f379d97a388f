/*
 * Gives the host one abstract type for its devices, with operations for set-up, polling, reply
 * handling, sending and value reads. A few have bodies here: simple getters return the protected
 * fields, such as device_type_, which IGNTC's constructor sets. The rest are pure, so a class
 * stays abstract until it and its bases cover them.
 */
#pragma once

#include <json/value.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host_types.h"

// A forward declaration is enough for shared_ptr in signatures, and smd_vdevice.h includes this
// header, so including it back would be circular.
class SMDVDevice;

// The device interface the host calls. Slot order is the host's ABI: do not
// reorder, insert or remove virtual operations.
class SMD_HOST_API VDeviceInterface {
 public:
  // A device that does not override this throws for every index and name; the text means "data not
  // ready".
  virtual float Get_Value(unsigned /*index*/, const std::string& /*name*/) const {
    throw std::out_of_range("数据未就绪");
  }
  // The inner call is virtual and reaches the derived class's byte overload; the size is narrowed
  // to int on the way.
  virtual bool LoadFromCache(const std::string& bytes) {
    return LoadFromCache(reinterpret_cast<const unsigned char*>(bytes.data()),
                         static_cast<int>(bytes.size()));
  }
  virtual bool LoadFromCache(const unsigned char* bytes, int length) = 0;
  virtual unsigned DataId() const { return data_id_; }
  virtual const std::string& DeviceType() const { return device_type_; }
  virtual int DeviceIoControl(int code, const void* in, int in_size, void* out, int out_size,
                              int& returned) = 0;
  virtual void RoundDone() = 0;
  virtual bool UseControllerDb() { return use_controller_db_; }
  // Under the Itanium C++ ABI, which GCC uses on Linux, a virtual destructor takes two slots, so
  // its place in the list counts too.
  virtual ~VDeviceInterface() = default;
  virtual void Reset() = 0;
  virtual int InitV(SMDVDevice* parent, unsigned data_id, const Json::Value& config) = 0;
  virtual int Init(std::weak_ptr<SMDController> controller, unsigned data_id,
                   const Json::Value& config) = 0;
  virtual int InitSetting(const Json::Value& settings) = 0;
  virtual bool IsSupportDevice(const std::string& type) const = 0;
  virtual std::shared_ptr<SMDVDevice> GetChildVDevice(unsigned index) = 0;
  virtual std::vector<std::shared_ptr<SMDVDevice>> GetAllChildVDevices() = 0;
  virtual int SendSP(int data_id, const unsigned char* bytes, unsigned length, bool urgent) = 0;
  virtual int SendDelayData(int index) = 0;
  virtual int SendDoData(int index, char value) = 0;
  virtual int ReadDi(int index) = 0;
  virtual float ReadAi(int index) = 0;
  virtual float Get_SP_Value(unsigned index, const std::string& name) = 0;
  virtual int RefreshStatus() = 0;
  virtual int process(unsigned char* bytes, unsigned length) = 0;
  virtual bool IsProcessing() = 0;
  virtual bool IsStalled() = 0;
  virtual int SendData(const unsigned char* bytes, unsigned length) = 0;
  virtual int SendParityData(const unsigned char* bytes, unsigned length, EnumParity parity) = 0;
  virtual int OpenPort() = 0;
  virtual int ClosePort() = 0;

 protected:
  unsigned data_id_ = 0;
  std::string device_type_;
  bool use_controller_db_ = false;
};
