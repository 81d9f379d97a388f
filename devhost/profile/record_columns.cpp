/*
 * Flattens a record layout into one named value per array element, so a name leads to a field and
 * an index. The columns point into profile.record, which must stay unchanged while they are in
 * use.
 */
#include "record_columns.h"

namespace profile {
namespace {

// A label in values wins over one in summary.
std::string LabelOf(const DeviceProfile& profile, const std::string& field) {
  for (const ValueInfo& value : profile.values) {
    if (value.field == field) {
      return value.label;
    }
  }
  for (const SummaryItem& item : profile.summary) {
    if (item.field == field) {
      return item.label;
    }
  }
  return "";
}

}  // namespace

std::vector<RecordColumn> RecordColumns(const DeviceProfile& profile) {
  std::vector<RecordColumn> columns;
  for (const RecordField& field : profile.record) {
    const std::string label = LabelOf(profile, field.name);
    for (std::size_t i = 0; i < field.count; ++i) {
      // A field "alarm" of count 2 gives alarm_0 and alarm_1.
      const std::string name = field.count == 1 ? field.name : field.name + "_" + std::to_string(i);
      columns.push_back({name, &field, i, label});
    }
  }
  return columns;
}

const RecordColumn* FindColumn(const std::vector<RecordColumn>& columns, const std::string& name) {
  for (const RecordColumn& column : columns) {
    if (column.name == name) {
      return &column;
    }
  }
  return nullptr;
}

}  // namespace profile
