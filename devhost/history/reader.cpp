#include "reader.h"

#include "services/sqlite_statement.h"

namespace history {
namespace {

services::SqliteDatabase OpenReadOnly(const std::string& path) {
  try {
    services::SqliteDatabase db(path, SQLITE_OPEN_READONLY);
    sqlite3_busy_timeout(db.handle(), 5000);
    services::SqliteStatement table(
        db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'history'");
    if (!table.Step() || table.Int64(0) == 0) {
      throw InputError(path + " is not a history database (it has no history table)");
    }
    table.Reset();
    return db;
  } catch (const InputError&) {
    throw;
  } catch (const std::runtime_error& error) {
    throw InputError(std::string(error.what()) + " (not a history database)");
  }
}

}  // namespace

HistoryReader::HistoryReader(const std::string& path) : db_(OpenReadOnly(path)) {}

std::vector<DeviceSpan> HistoryReader::Devices(const TimeRange& range) {
  services::SqliteStatement devices(
      db_,
      "SELECT device_id, MIN(data_id), COUNT(*), MIN(unix_time), MAX(unix_time) FROM history"
      " WHERE unix_time BETWEEN ?1 AND ?2 GROUP BY device_id ORDER BY device_id");
  devices.Bind(1, range.since).Bind(2, range.until);
  std::vector<DeviceSpan> spans;
  while (devices.Step()) {
    spans.push_back({static_cast<unsigned>(devices.Int64(0)), static_cast<int>(devices.Int64(1)),
                     devices.Int64(2), devices.Int64(3), devices.Int64(4)});
  }
  return spans;
}

void HistoryReader::ForEach(unsigned device_id, std::int64_t until,
                            const std::function<void(const StoredRecord&)>& each) {
  services::SqliteStatement rows(db_,
                                 "SELECT seq, unix_time, data_id, record FROM history"
                                 " WHERE device_id = ?1 AND unix_time <= ?2 ORDER BY seq");
  rows.Bind(1, device_id).Bind(2, until);
  StoredRecord stored;
  while (rows.Step()) {
    stored.seq = rows.Int64(0);
    stored.unix_time = rows.Int64(1);
    stored.data_id = static_cast<int>(rows.Int64(2));
    stored.record = rows.Blob(3);
    each(stored);
  }
}

}  // namespace history
