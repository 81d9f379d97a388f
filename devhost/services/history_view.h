#pragma once

#include "profile/device_profile.h"
#include "sqlite_database.h"

namespace services {

// One device type's records by name, computed by SQLite from the raw rows of
// `history`, so storing a record costs nothing more and files written before
// the view existed read the same:
//   view <type>: history_id, device_id, seq, unix_time (whole seconds),
//     unix_ms (the time of the save; unix_time * 1000 in rows stored before
//     milliseconds were), local_time (of unix_ms in the reader's time zone,
//     "2026-12-18 14:30:05.250"), one column per number of the record, scaled,
//     and its time stamp as text; only rows of the profile's data id and size;
//   table history_columns: each column's field, element, unit, scale, label.
// Replaces the view and the rows of an older profile. The caller holds the
// write transaction. Throws std::runtime_error when a field would take the
// name of a view column of its own.
void CreateHistoryView(const SqliteDatabase& db, const profile::DeviceProfile& profile);

}  // namespace services
