/*
 * Sets up what the benchmarks feed and measure: one fixed record, a device on idle services, a
 * device under a full driver, and a scratch history file. Both host classes finish their set-up in
 * the constructor, so Device() is ready for records at once. A TempHistoryFile must outlive the
 * runner host writing to it, so callers declare it first.
 */
#include "bench_devices.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "profile/profile_reader.h"

Igntc_Data_t RunningRecord(unsigned device_id) {
  Igntc_Data_t record;
  // Every field not set below stays zero, the alarms included.
  std::memset(&record, 0, sizeof record);
  record.data_id = device_id;
  record.battery_voltage = 275;
  record.engine_state = 7;
  record.control_mode = 2;
  record.gen_v_l1_n = 230;
  record.gen_v_l2_n = 231;
  record.gen_v_l3_n = 229;
  record.gen_v_l1_l2 = 399;
  record.gen_v_l2_l3 = 401;
  record.gen_v_l3_l1 = 400;
  record.gen_a_l1 = 120;
  record.gen_a_l2 = 118;
  record.gen_a_l3 = 121;
  record.rpm = 1500;
  return record;
}

NoopHostDevice::NoopHostDevice(unsigned device_id)
    : attachment_(AttachServices(device_, services_)) {
  device_.Init(std::weak_ptr<SMDController>(), device_id, Json::Value());
  device_.InitSetting(Json::Value(Json::objectValue));
}

RunnerHostDevice::RunnerHostDevice(unsigned device_id, const std::string& history_path,
                                   StoredBy stored_by)
    : history_(history_path.empty() ? nullptr
                                    : std::make_unique<services::HistoryStore>(
                                          services::HistoryOptions{history_path})),
      queue_(history_ == nullptr ? nullptr
                                 : std::make_unique<hosting::HistoryQueue>(*history_, events_)),
      shared_{events_, published_, queue_.get()},
      device_(new IGNTC),
      profile_(profile::LoadProfile(
          profile::ProfilePathBeside(IGNTC_PLUGIN_PATH, device_->DeviceType()))) {
  // Describing the profile to the store is what separates kRawAndName from kRawOnly.
  if (history_ != nullptr && stored_by == StoredBy::kRawAndName) {
    history_->Describe(profile_);
  }
  hosting::DeviceConfig config;
  config.device_id = device_id;
  // Ownership of the device passes to the driver here; device_ stays a plain pointer for Device(),
  // valid as long as driver_ lives.
  driver_ = std::make_unique<hosting::DeviceDriver>(config, std::unique_ptr<SMDSPDevice>(device_),
                                                    shared_, profile_);
  driver_->Configure();
  if (!driver_->Active()) {
    throw std::runtime_error("the device refused its settings");
  }
}

// Members go in reverse order of declaration: the driver with its device first, then the queue,
// then the store the queue was built on.
RunnerHostDevice::~RunnerHostDevice() = default;

TempHistoryFile::TempHistoryFile() {
  const char* tmp = std::getenv("TMPDIR");
  dir_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/igntc-bench-XXXXXX";
  // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer.
  if (mkdtemp(dir_.data()) == nullptr) {
    throw std::runtime_error("cannot create a temp directory for history");
  }
  path_ = dir_ + "/history.db";
}

TempHistoryFile::~TempHistoryFile() {
  // SQLite may leave -wal and -shm files beside the database, and rmdir removes only an empty
  // directory. Removing one that does not exist fails harmlessly.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::remove((path_ + suffix).c_str());
  }
  rmdir(dir_.c_str());
}
