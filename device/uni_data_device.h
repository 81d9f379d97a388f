#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <type_traits>

#include "device_settings.h"
#include "host_types.h"

// A device that owns one fixed data record and completes each polling round
// with it: time stamp, publish, point checks, analog reports, batch check and
// history.
template <typename Data, typename Base, unsigned DataId>
class UniDataDevice : public Base {
  static_assert(std::is_trivially_copyable<Data>::value, "the record is copied as raw bytes");
  static_assert(sizeof(Data::time_stamp) == sizeof(ttime), "the record carries a host time stamp");
  static_assert(sizeof(Data::data_id) == 4, "the record starts with a 32-bit device id");

 public:
  using Base::LoadFromCache;
  using MonotonicClock = std::chrono::steady_clock;

  // Reads the monotonic clock; tests point it at a fake.
  static inline MonotonicClock::time_point (*monotonic_now)() = &MonotonicClock::now;

  UniDataDevice() { std::memset(&data, 0, sizeof data); }
  ~UniDataDevice() override = default;

  bool LoadFromCache(const unsigned char* bytes, int length) override {
    if (bytes == nullptr || length != static_cast<int>(sizeof(Data))) {
      return false;
    }
    std::memcpy(&data, bytes, sizeof data);
    this->data_ready = true;
    RoundDone();
    return true;
  }

  void RoundDone() override {
    if (!this->data_ready) {
      this->data_ready = true;
    }
    this->last_update = boost::posix_time::second_clock::local_time();
    monotonic_update = monotonic_now();
    const ttime stamp = get_ttime(this->last_update);
    std::memcpy(&data.time_stamp, &stamp, sizeof stamp);
    this->SMDVDevice::SendSP(DataId, record_bytes(), sizeof(Data), false);
    this->Reset();
    this->check_index = 1;
    this->report_pending = false;
    RunCheckThreshold();
    for (const std::string& id : this->ao_points) {
      const auto value = this->ao_values.find(id);
      if (value == this->ao_values.end()) {
        continue;
      }
      const bool reported = this->CheckAOReport(id, value->second);
      this->report_pending = reported || this->report_pending;
      this->CheckThreshold(id, "", value->second, 1);
    }
    std::cout << "rvSize is " << static_cast<int>(this->rule_values.size()) << std::endl;
    const bool batch = this->DoBatchCheckThreshold(this->rule_values);
    this->report_pending = this->report_pending || batch;
    this->SaveDeviceHistory(record_bytes(), sizeof(Data));
    this->rule_values.clear();
  }

  int InitSetting(const Json::Value& settings) override {
    data.data_id = this->DataId();
    ReadDeviceSettings(settings, {data.data_id, b_mode_, signal_names, alarm_ids,
                                  this->threshold_levels, this->threshold_values});
    return Base::InitSetting(settings);
  }

  // The driver's per-round pass over its points.
  virtual void RunCheckThreshold() {}

  // The record and the settings, in this fixed order; members of ours follow.
  Data data;
  int b_mode_ = 1;
  std::map<std::string, std::string> alarm_ids;
  std::map<std::string, std::string> signal_names;
  // When last_update was taken, on a clock that never steps back.
  MonotonicClock::time_point monotonic_update{};

 private:
  const unsigned char* record_bytes() const {
    return reinterpret_cast<const unsigned char*>(&data);
  }
};
