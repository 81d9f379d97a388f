#include "history_file.h"

#include <stdexcept>

namespace services {
namespace {

// unix_time: seconds since 1970-01-01 UTC. seq counts each device's rows from 1.
constexpr char kCreateSchema[] =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS history("
    " id INTEGER PRIMARY KEY,"
    " device_id INTEGER NOT NULL,"
    " data_id INTEGER NOT NULL,"
    " seq INTEGER NOT NULL,"
    " unix_time INTEGER NOT NULL,"
    " record BLOB NOT NULL,"
    " UNIQUE(device_id, seq));"
    "COMMIT;";

void CheckWritable(const SqliteDatabase& db) {
  if (sqlite3_db_readonly(db.handle(), "main") != 0) {
    throw std::runtime_error(db.path() +
                             ": the database is read-only (check the file and its directory)");
  }
}

}  // namespace

SqliteDatabase OpenHistoryFile(const std::string& path, HistorySync sync) {
  SqliteDatabase db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3_busy_timeout(db.handle(), 5000);
  CheckWritable(db);
  db.Execute("PRAGMA schema_version", "cannot read the database");
  const std::string mode = db.Execute("PRAGMA journal_mode=WAL", "cannot switch to WAL");
  if (mode != "wal") {
    throw std::runtime_error(db.path() + ": cannot switch to WAL: the journal stays \"" + mode +
                             "\"");
  }
  db.Execute(sync == HistorySync::kFull ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL",
             "cannot set synchronous");
  db.Execute(kCreateSchema, "cannot create the history table");
  return db;
}

}  // namespace services
