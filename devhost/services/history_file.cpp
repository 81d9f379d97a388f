#include "history_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include "sqlite_statement.h"

namespace services {
namespace {

// unix_ms: milliseconds since 1970-01-01 UTC, the time of the save; unix_time
// its whole seconds. seq counts each device's rows from 1. unix_ms comes last,
// where adding it to a file of before puts it.
constexpr char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS history("
    " id INTEGER PRIMARY KEY,"
    " device_id INTEGER NOT NULL,"
    " data_id INTEGER NOT NULL,"
    " seq INTEGER NOT NULL,"
    " unix_time INTEGER NOT NULL,"
    " record BLOB NOT NULL,"
    " unix_ms INTEGER,"
    " UNIQUE(device_id, seq))";

// The history table's columns in files written before unix_ms, and today.
const std::set<std::string> kWholeSecondColumns = {"id",  "device_id", "data_id",
                                                   "seq", "unix_time", "record"};
const std::set<std::string> kMillisecondColumns = {"id",        "device_id", "data_id", "seq",
                                                   "unix_time", "record",    "unix_ms"};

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

std::set<std::string> Columns(const SqliteDatabase& db, const char* table) {
  SqliteStatement columns(db, "SELECT name FROM pragma_table_info(?1)");
  columns.BindText(1, table);
  return Strings(columns);
}

// Whether a table devhost makes has its columns; one that is not there yet does.
bool OurShape(const SqliteDatabase& db, const char* table, const std::set<std::string>& ours) {
  const std::set<std::string> names = Columns(db, table);
  return names.empty() || names == ours;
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
  const std::set<std::string> history = Columns(db, "history");
  if (!history.empty() && history != kWholeSecondColumns && history != kMillisecondColumns) {
    return "table history with columns of its own";
  }
  if (!OurShape(db, "history_columns",
                {"device_type", "name", "field", "element", "unit", "scale", "label"})) {
    return "table history_columns with columns of its own";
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

// What SQLite's quick check finds first ("ok" for nothing): pages, cells and
// records out of shape, the whole file read once.
std::string QuickCheck(const SqliteDatabase& db) {
  try {
    SqliteStatement check(db, "PRAGMA quick_check(1)");
    std::string finding = check.Step() ? check.Text(0) : "no answer";
    check.Reset();
    // "*** in database main ***\nPage 12: ..." on one line, without the header.
    const std::size_t header_end = finding.rfind("***\n");
    if (header_end != std::string::npos) {
      finding.erase(0, header_end + 4);
    }
    std::replace(finding.begin(), finding.end(), '\n', ' ');
    return finding;
  } catch (const std::runtime_error&) {
    if ((sqlite3_errcode(db.handle()) & 0xff) != SQLITE_CORRUPT) {
      throw;
    }
    return sqlite3_errmsg(db.handle());
  }
}

void CheckWritable(const SqliteDatabase& db) {
  if (sqlite3_db_readonly(db.handle(), "main") != 0) {
    throw std::runtime_error(db.path() +
                             ": the database is read-only (check the file and its directory)");
  }
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Creates the table, or gives one of before its unix_ms (NULL in the rows it
// holds), under one write lock.
void CreateOrExtendTable(SqliteDatabase& db) {
  db.Execute("BEGIN IMMEDIATE", "cannot create the history table");
  db.Execute(kCreateTable, "cannot create the history table");
  if (HistoryTimes(db) == StoredTimes::kWholeSeconds) {
    db.Execute("ALTER TABLE history ADD COLUMN unix_ms INTEGER", "cannot add unix_ms");
  }
  db.Execute("COMMIT", "cannot create the history table");
}

}  // namespace

StoredTimes HistoryTimes(const SqliteDatabase& db) {
  const std::set<std::string> columns = Columns(db, "history");
  if (columns == kMillisecondColumns) {
    return StoredTimes::kMilliseconds;
  }
  if (columns == kWholeSecondColumns) {
    return StoredTimes::kWholeSeconds;
  }
  throw std::runtime_error(
      db.path() + " is not a history database (" +
      (columns.empty() ? "it has no history table" : "its history table has columns of its own") +
      ")");
}

void CheckIntact(const SqliteDatabase& db) {
  const std::string finding = QuickCheck(db);
  if (finding != "ok") {
    throw std::runtime_error(db.path() + ": the database is damaged (" + finding +
                             "): it is left as it is; move it aside, or save what it holds with "
                             "sqlite3's .recover");
  }
}

SqliteDatabase OpenHistoryFile(const std::string& path, HistorySync sync) {
  CheckRegularFile(path);
  // The last connection to close copies the log into the file: not before the
  // file has passed.
  const bool log_left = Exists(path + "-wal");
  SqliteDatabase db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, log_left ? 1 : 0, nullptr);
  sqlite3_busy_timeout(db.handle(), 5000);
  CheckWritable(db);
  db.Execute("PRAGMA schema_version", "cannot read the database");
  CheckIntact(db);
  CheckOnlyOurs(db);
  sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  const std::string mode = db.Execute("PRAGMA journal_mode=WAL", "cannot switch to WAL");
  if (mode != "wal") {
    throw std::runtime_error(db.path() + ": cannot switch to WAL: the journal stays \"" + mode +
                             "\"");
  }
  db.Execute(sync == HistorySync::kFull ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL",
             "cannot set synchronous");
  CreateOrExtendTable(db);
  return db;
}

}  // namespace services
