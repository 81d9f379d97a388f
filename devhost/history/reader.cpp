#include "reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "services/history_file.h"
#include "services/sqlite_statement.h"

namespace history {
namespace {

// SQLite reads a file in WAL mode through an index beside it (-shm), which
// it makes when there is none, so a directory that cannot be written keeps a
// stopped devhost's file (one with no log) from being read at all. Nothing can
// change such a file: it is read as immutable, without index or locks. A log
// beside it is a devhost's that runs or was killed, read with its index.
bool ReadAsImmutable(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  struct stat info {};
  return faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS) != 0 &&
         stat((path + "-wal").c_str(), &info) != 0 && errno == ENOENT;
}

services::SqliteDatabase OpenReadOnly(const std::string& path) {
  try {
    services::SqliteDatabase db(path, SQLITE_OPEN_READONLY,
                                ReadAsImmutable(path) ? "immutable=1" : "");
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

// A damaged file is refused before anything is written.
services::SqliteDatabase OpenIntact(const std::string& path) {
  services::SqliteDatabase db = OpenReadOnly(path);
  try {
    services::CheckIntact(db);
  } catch (const std::runtime_error& error) {
    throw InputError(error.what());
  }
  return db;
}

}  // namespace

HistoryReader::HistoryReader(const std::string& path) : db_(OpenIntact(path)) {}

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
