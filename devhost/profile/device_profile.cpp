/*
 * Answers questions about a loaded device profile by searching its lists and maps by name or id.
 */
#include "device_profile.h"

#include "host_types.h"

namespace profile {

std::size_t ElementSize(FieldType type) {
  switch (type) {
    case FieldType::kUnsigned16:
    case FieldType::kSigned16:
      return 2;
    case FieldType::kUnsigned32:
      return 4;
    // Leaves the switch for the return below, since a time stamp's size depends on how ttime is
    // defined for this build.
    case FieldType::kTimeStamp:
      break;
  }
  return sizeof(ttime);
}

// The pointer leads into the record vector, so it holds only while that vector is unchanged.
const RecordField* DeviceProfile::Field(const std::string& name) const {
  for (const RecordField& field : record) {
    if (field.name == name) {
      return &field;
    }
  }
  return nullptr;
}

const ValueInfo* DeviceProfile::Value(const std::string& name) const {
  for (const ValueInfo& value : values) {
    if (value.name == name) {
      return &value;
    }
  }
  return nullptr;
}

std::string DeviceProfile::PointLabel(const std::string& id) const {
  const auto label = point_labels.find(id);
  return label != point_labels.end() ? label->second : "";
}

// Without a profile, every point counts as an alarm.
const char* PointKindName(const DeviceProfile* profile, const std::string& id) {
  return profile != nullptr && profile->IsStatusPoint(id) ? "status" : "alarm";
}

}  // namespace profile
