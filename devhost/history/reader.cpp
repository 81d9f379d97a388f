#include "reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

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

// What the system says of a file SQLite would only call "unable to open".
void CheckReadableFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || access(path.c_str(), R_OK) != 0) {
    throw InputError("cannot read " + path + ": " + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    throw InputError(path + " is not a history database (not a regular file)");
  }
}

// SQLite's failures at open say what failed in its own words and its SQL;
// here they are one line of ours.
services::SqliteDatabase OpenReadOnly(const std::string& path) {
  CheckReadableFile(path);
  std::optional<services::SqliteDatabase> db;
  try {
    db.emplace(path, SQLITE_OPEN_READONLY, ReadAsImmutable(path) ? "immutable=1" : "");
    sqlite3_busy_timeout(db->handle(), 5000);
    db->Execute("PRAGMA schema_version", "cannot read");
  } catch (const std::runtime_error&) {
    const int code = db ? sqlite3_errcode(db->handle()) & 0xff : SQLITE_CANTOPEN;
    if (code == SQLITE_NOTADB) {
      throw InputError(path + " is not a history database (not an SQLite file)");
    }
    throw InputError("cannot read " + path + ": " +
                     (db ? sqlite3_errmsg(db->handle()) : "SQLite cannot open it"));
  }
  return std::move(*db);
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

// The time of a row in milliseconds: unix_ms, or the whole seconds of a row
// stored before it.
std::string TimeMsSql(const services::SqliteDatabase& db) {
  try {
    return services::HistoryTimes(db) == services::StoredTimes::kMilliseconds
               ? "IFNULL(unix_ms, unix_time * 1000)"
               : "unix_time * 1000";
  } catch (const std::runtime_error& error) {
    throw InputError(error.what());
  }
}

}  // namespace

HistoryReader::HistoryReader(const std::string& path)
    : db_(OpenIntact(path)), time_ms_(TimeMsSql(db_)) {}

std::vector<DeviceSpan> HistoryReader::Devices(const TimeRange& range) {
  const std::string sql = "SELECT device_id, MIN(data_id), COUNT(*), MIN(" + time_ms_ + "), MAX(" +
                          time_ms_ +
                          ") FROM history WHERE unix_time BETWEEN ?1 AND ?2"
                          " GROUP BY device_id ORDER BY device_id";
  services::SqliteStatement devices(db_, sql.c_str());
  devices.Bind(1, range.since).Bind(2, range.until);
  std::vector<DeviceSpan> spans;
  while (devices.Step()) {
    spans.push_back({static_cast<unsigned>(devices.Int64(0)), static_cast<int>(devices.Int64(1)),
                     devices.Int64(2), std::chrono::milliseconds(devices.Int64(3)),
                     std::chrono::milliseconds(devices.Int64(4))});
  }
  return spans;
}

void HistoryReader::ForEach(unsigned device_id, std::int64_t until,
                            const std::function<void(const StoredRecord&)>& each) {
  const std::string sql = "SELECT seq, " + time_ms_ +
                          ", data_id, record FROM history"
                          " WHERE device_id = ?1 AND unix_time <= ?2 ORDER BY seq";
  services::SqliteStatement rows(db_, sql.c_str());
  rows.Bind(1, device_id).Bind(2, until);
  StoredRecord stored;
  while (rows.Step()) {
    stored.seq = rows.Int64(0);
    stored.unix_time = std::chrono::milliseconds(rows.Int64(1));
    stored.data_id = static_cast<int>(rows.Int64(2));
    stored.record = rows.Blob(3);
    each(stored);
  }
}

}  // namespace history
