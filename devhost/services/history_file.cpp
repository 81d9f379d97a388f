#include "history_file.h"

#include <sys/stat.h>

#include <set>
#include <stdexcept>
#include <string>

#include "sqlite_statement.h"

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

// SQLite would take a device (/dev/null) or a FIFO for an empty database and
// create its journal beside it. A missing file is created; SQLite's open
// says why another cannot be read.
void CheckRegularFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    throw std::runtime_error(path + ": not a regular file");
  }
}

// A table or index devhost makes, or SQLite's statistics (from ANALYZE).
bool OursOrSqlites(const std::string& type, const std::string& name) {
  if (type == "table") {
    return name == "history" || name == "history_columns" || name.rfind("sqlite_stat", 0) == 0;
  }
  return type == "index" &&
         (name == "sqlite_autoindex_history_1" || name == "sqlite_autoindex_history_columns_1");
}

std::set<std::string> Strings(SqliteStatement& statement) {
  std::set<std::string> strings;
  while (statement.Step()) {
    strings.insert(statement.Text(0));
  }
  return strings;
}

// The first thing in the database devhost did not make ("table foo"), empty
// when there is none. Its views are those named after a device type that
// history_columns describes.
std::string Foreign(const SqliteDatabase& db) {
  SqliteStatement objects(db, "SELECT type, name FROM sqlite_schema");
  std::set<std::string> views;
  std::string foreign;
  bool columns_table = false;
  while (objects.Step()) {
    const std::string type = objects.Text(0);
    const std::string name = objects.Text(1);
    columns_table = columns_table || (type == "table" && name == "history_columns");
    if (type == "view") {
      views.insert(name);
    } else if (foreign.empty() && !OursOrSqlites(type, name)) {
      foreign = type + " " + name;
    }
  }
  if (!foreign.empty()) {
    return foreign;
  }
  std::set<std::string> described;
  if (columns_table && !views.empty()) {
    SqliteStatement types(db, "SELECT DISTINCT device_type FROM history_columns");
    described = Strings(types);
  }
  for (const std::string& view : views) {
    if (described.count(view) == 0) {
      return "view " + view;
    }
  }
  SqliteStatement columns(db, "SELECT name FROM pragma_table_info('history')");
  const std::set<std::string> names = Strings(columns);
  const std::set<std::string> ours{"id", "device_id", "data_id", "seq", "unix_time", "record"};
  if (!names.empty() && names != ours) {
    return "table history with columns of its own";
  }
  return "";
}

// Another application's file is not taken over.
void CheckOnlyOurs(const SqliteDatabase& db) {
  const std::string foreign = Foreign(db);
  if (!foreign.empty()) {
    throw std::runtime_error(db.path() + ": the database holds " + foreign +
                             ", not made by devhost: give --history a file of its own");
  }
}

void CheckWritable(const SqliteDatabase& db) {
  if (sqlite3_db_readonly(db.handle(), "main") != 0) {
    throw std::runtime_error(db.path() +
                             ": the database is read-only (check the file and its directory)");
  }
}

}  // namespace

SqliteDatabase OpenHistoryFile(const std::string& path, HistorySync sync) {
  CheckRegularFile(path);
  SqliteDatabase db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3_busy_timeout(db.handle(), 5000);
  CheckWritable(db);
  db.Execute("PRAGMA schema_version", "cannot read the database");
  CheckOnlyOurs(db);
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
