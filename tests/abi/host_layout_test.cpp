// The host's device object as the plug-in sees it: every byte offset the
// plug-in reads or writes in the host's part of the object. The real host
// lays that part out; a member of ours among the host's moves these offsets
// and the plug-in would write into the wrong bytes of the host's device.
// The data-record device's members follow in a fixed order of their own.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/ptime.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host_types.h"
#include "igntc.h"
#include "sp_modbus.h"

namespace {

// A device written down on its own, in object order: the virtual table
// pointer, VDeviceInterface's data id, device type and flag, the host members
// from check_index to baud_rate, SPModbus's registers, then the data-record
// device's members in their fixed order. Members of ours come after these.
struct ListedDevice {
  const void* vtable;
  std::uint32_t data_id;
  std::string device_type;
  std::uint8_t flag;
  std::uint16_t check_index;
  boost::posix_time::ptime last_update;
  bool data_ready;
  std::vector<rule_value> rule_values;
  bool report_pending;
  std::vector<std::string> ao_points;
  std::map<std::string, float> ao_values;
  std::map<std::string, int> threshold_levels;
  std::map<std::string, float> threshold_values;
  std::int32_t poll_step;
  std::uint8_t base_flag;
  std::int32_t baud_rate;
  std::uint16_t reg_buf[125];  // the most registers one Modbus read returns
  Igntc_Data_t data;
  std::int32_t b_mode_;
  std::map<std::string, std::string> alarm_ids;
  std::map<std::string, std::string> signal_names;
};

// rule_value: the host's four strings, then our plain fields.
struct ListedRuleValue {
  std::string id;
  std::string code;
  std::string category;
  std::string description;
  float value;
  int level;
  unsigned short seq;
  bool state;
};

// offsetof on classes with virtual functions is conditionally supported; GCC
// and Clang give the real offsets for single, non-virtual inheritance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// Names VDeviceInterface's protected data, which the inline DataId(),
// DeviceType() and UseControllerDb() read and IGNTC's constructor writes.
struct Probe : IGNTC {
  static std::size_t DataIdOffset() { return offsetof(Probe, data_id_); }
  static std::size_t DeviceTypeOffset() { return offsetof(Probe, device_type_); }
  static std::size_t FlagOffset() { return offsetof(Probe, use_controller_db_); }
};

struct Offset {
  const char* member;
  std::size_t host;    // in the classes as built
  std::size_t listed;  // in the list above
};

#define IGNTC_HOST_MEMBER(name) \
  Offset { #name, offsetof(SPModbus, name), offsetof(ListedDevice, name) }
#define IGNTC_DEVICE_MEMBER(name) \
  Offset { #name, offsetof(IGNTC, name), offsetof(ListedDevice, name) }

const Offset kDeviceOffsets[] = {
    {"data_id_", Probe::DataIdOffset(), offsetof(ListedDevice, data_id)},
    {"device_type_", Probe::DeviceTypeOffset(), offsetof(ListedDevice, device_type)},
    {"use_controller_db_", Probe::FlagOffset(), offsetof(ListedDevice, flag)},
    IGNTC_HOST_MEMBER(check_index),
    IGNTC_HOST_MEMBER(last_update),
    IGNTC_HOST_MEMBER(data_ready),
    IGNTC_HOST_MEMBER(rule_values),
    IGNTC_HOST_MEMBER(report_pending),
    IGNTC_HOST_MEMBER(ao_points),
    IGNTC_HOST_MEMBER(ao_values),
    IGNTC_HOST_MEMBER(threshold_levels),
    IGNTC_HOST_MEMBER(threshold_values),
    IGNTC_HOST_MEMBER(poll_step),
    IGNTC_HOST_MEMBER(base_flag),
    IGNTC_HOST_MEMBER(baud_rate),
    IGNTC_HOST_MEMBER(reg_buf),
    // The plug-in's own members start where the host's part ends, the
    // data-record device's in their fixed order first.
    {"end of SPModbus", offsetof(IGNTC, data),
     offsetof(ListedDevice, reg_buf) + sizeof(ListedDevice::reg_buf)},
    IGNTC_DEVICE_MEMBER(b_mode_),
    IGNTC_DEVICE_MEMBER(alarm_ids),
    IGNTC_DEVICE_MEMBER(signal_names),
};

#undef IGNTC_DEVICE_MEMBER
#undef IGNTC_HOST_MEMBER

const Offset kRuleValueOffsets[] = {
    {"id", offsetof(rule_value, id), offsetof(ListedRuleValue, id)},
    {"code", offsetof(rule_value, code), offsetof(ListedRuleValue, code)},
    {"category", offsetof(rule_value, category), offsetof(ListedRuleValue, category)},
    {"description", offsetof(rule_value, description), offsetof(ListedRuleValue, description)},
    // size() and clear() of rule_values, inline in the plug-in, step by it.
    {"size", sizeof(rule_value), sizeof(ListedRuleValue)},
};

#pragma GCC diagnostic pop

TEST(HostLayout, DeviceMembersSitWhereListed) {
  for (const Offset& offset : kDeviceOffsets) {
    EXPECT_EQ(offset.host, offset.listed) << offset.member;
  }
}

TEST(HostLayout, RuleValueStringsSitWhereTheHostPutsThem) {
  for (const Offset& offset : kRuleValueOffsets) {
    EXPECT_EQ(offset.host, offset.listed) << offset.member;
  }
}

}  // namespace
