#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// What a host knows of a device type: a data file shipped beside the plug-in,
// never the driver's headers.
namespace profile {

// A profile that cannot be read or does not hold together.
class ProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a record field is stored, in the byte order of the machine that runs
// both the host and the plug-in. A time stamp is the host's own ttime.
enum class FieldType { kUnsigned16, kSigned16, kUnsigned32, kTimeStamp };

// Bytes of one element of the type.
std::size_t ElementSize(FieldType type);

// One field of the device's data record.
struct RecordField {
  std::string name;
  std::size_t offset = 0;  // record byte of the first element
  FieldType type = FieldType::kUnsigned16;
  std::size_t count = 1;  // elements; more than one for an array
  double scale = 1.0;     // value = stored number x scale
  std::string unit;       // of the scaled value; empty: none

  std::size_t Size() const { return ElementSize(type) * count; }
};

// A value the device answers by name.
struct ValueInfo {
  std::string name;   // as the device is asked for it
  std::string field;  // the record field it is read from
  std::string unit;
  std::string label;  // English
};

// A record field the console shows of every round.
struct SummaryItem {
  std::string label;
  std::string field;
  std::map<std::int64_t, std::string> states;  // stored number to state; empty: show the value
  std::string otherwise;                       // the state of any other number
  int decimals = 0;                            // of the value shown
};

struct DeviceProfile {
  std::string device_type;
  int data_id = 0;  // of the published record
  std::size_t record_size = 0;
  std::vector<ValueInfo> values;  // in the device's order
  std::vector<SummaryItem> summary;
  std::map<std::string, std::string> point_labels;  // point id to English label
  std::set<std::string> status_points;              // points that report a state, not an alarm
  std::set<std::string> common_alarms;              // alarms an operator watches; the rest are rare
  std::vector<RecordField> record;                  // in offset order

  // The field of that name; null when the record has none.
  const RecordField* Field(const std::string& name) const;
  // The value of that name; null when the device answers none.
  const ValueInfo* Value(const std::string& name) const;
  // The point's English label; empty when the profile lists none.
  std::string PointLabel(const std::string& id) const;
  bool IsStatusPoint(const std::string& id) const { return status_points.count(id) > 0; }
};

// The device's profile, or null when it has none.
using ProfileOf = std::function<const DeviceProfile*(unsigned device)>;

// How events and publications name a point's kind: "status" for one of the
// profile's status points, else "alarm".
const char* PointKindName(const DeviceProfile* profile, const std::string& id);

}  // namespace profile
