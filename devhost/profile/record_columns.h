#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "device_profile.h"

namespace profile {

// One value of a record under a name of its own: a field, or one element of
// an array field, named after the field and its index ("alarm3_13").
struct RecordColumn {
  std::string name;
  const RecordField* field;  // of the profile, which outlives the column
  std::size_t index;
  std::string label;  // English, from the profile's values or summary; may be empty
};

// Every value of the record, in offset order: the numbers and the time stamp.
std::vector<RecordColumn> RecordColumns(const DeviceProfile& profile);

// The column of that name; null when the record has none.
const RecordColumn* FindColumn(const std::vector<RecordColumn>& columns, const std::string& name);

}  // namespace profile
