#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device_profile.h"
#include "record_columns.h"
#include "sqlite_database.h"
#include "sqlite_statement.h"

namespace services {

// One device type's records by name, kept beside the raw rows of `history`:
//   table <type>_values: history_id (the history row's id), one column per
//     number of the record, scaled (REAL when the profile scales it), and the
//     time stamp as text;
//   view <type>: history_id, the row's device_id, seq, unix_time, local_time
//     (in the reader's time zone) and the values;
//   table history_columns: each column's field, element, unit, scale, label.
// A trigger deletes a values row with its history row.
class ReadableHistory {
 public:
  // Throws std::runtime_error when a field would take the name of a view
  // column of its own. Creates what is missing, rebuilds a values table of another layout (an
  // older profile) and fills the values of stored records that have none, so
  // a database of raw rows alone reads by name too. The caller holds the
  // write transaction.
  ReadableHistory(const SqliteDatabase& db, const profile::DeviceProfile& profile);

  // Writes the values of history row `id`. Throws std::runtime_error naming
  // the file.
  void Insert(std::int64_t id, const unsigned char* bytes, std::size_t length);

  std::size_t RecordSize() const { return profile_.record_size; }

 private:
  void Fill(const SqliteDatabase& db);

  profile::DeviceProfile profile_;
  std::vector<profile::RecordColumn> columns_;
  const profile::RecordField* time_stamp_;  // null when the record has none
  SqliteStatement insert_;
};

}  // namespace services
