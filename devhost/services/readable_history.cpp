/*
 * Copies raw history records into a table with one named column per value. The device profile
 * decides the columns, and the table, the view, the insert and its bound parameters share one
 * column order, with the time stamp last. Construction checks names, updates the schema, prepares
 * the insert and fills in stored records that lack values; Insert then adds one row per call. The
 * history table must exist beforehand, since the trigger and the fill refer to it.
 */
#include "readable_history.h"

#include <stdexcept>

#include "record_decoder.h"

namespace services {
namespace {

// Names come from the profile; quoting keeps any of them a plain identifier.
std::string Quoted(const std::string& name) {
  // A quote inside the name would end the quoted identifier early, so the name is refused rather
  // than escaped.
  if (name.find('"') != std::string::npos) {
    throw std::runtime_error("history: the name " + name + " cannot be a column");
  }
  return "\"" + name + "\"";
}

// Returns the first time stamp in record order, or null. The pointer leads into the given profile,
// which must outlive it.
const profile::RecordField* TimeStampField(const profile::DeviceProfile& profile) {
  for (const profile::RecordField& field : profile.record) {
    if (field.type == profile::FieldType::kTimeStamp) {
      return &field;
    }
  }
  return nullptr;
}

// A column of the view besides the record's own; no field may take its name.
bool ViewColumn(const std::string& name) {
  for (const char* own : {"history_id", "device_id", "seq", "unix_time", "local_time"}) {
    if (name == own) {
      return true;
    }
  }
  return false;
}

// Runs before insert_ is initialised, so a name refused here leaves the schema untouched.
std::vector<profile::RecordColumn> CheckedColumns(const profile::DeviceProfile& profile) {
  std::vector<profile::RecordColumn> columns = profile::RecordColumns(profile);
  for (const profile::RecordColumn& column : columns) {
    if (ViewColumn(column.name)) {
      throw std::runtime_error("history: the " + profile.device_type + " field " + column.name +
                               " takes the name of a history column");
    }
  }
  return columns;
}

// Decides both the column type and the bound value, which must agree: a scale of 0.1 gives a REAL
// column filled from Value, 1.0 an INTEGER column filled from Stored.
bool Scaled(const profile::RecordColumn& column) { return column.field->scale != 1.0; }

std::string ValuesTable(const profile::DeviceProfile& profile) {
  return profile.device_type + "_values";
}

std::string CreateValuesSql(const profile::DeviceProfile& profile,
                            const std::vector<profile::RecordColumn>& columns,
                            const profile::RecordField* time_stamp) {
  std::string sql =
      "CREATE TABLE " + Quoted(ValuesTable(profile)) + "(history_id INTEGER PRIMARY KEY";
  for (const profile::RecordColumn& column : columns) {
    sql += ", " + Quoted(column.name) + (Scaled(column) ? " REAL" : " INTEGER");
  }
  if (time_stamp != nullptr) {
    sql += ", " + Quoted(time_stamp->name) + " TEXT";
  }
  return sql + ")";
}

// Each name brings its own leading comma, so the list can follow history_id directly, or be empty.
// Columns a and b with prefix v. give , v."a", v."b".
std::string ColumnList(const std::vector<profile::RecordColumn>& columns,
                       const profile::RecordField* time_stamp, const std::string& prefix) {
  std::string list;
  for (const profile::RecordColumn& column : columns) {
    list += ", " + prefix + Quoted(column.name);
  }
  if (time_stamp != nullptr) {
    list += ", " + prefix + Quoted(time_stamp->name);
  }
  return list;
}

std::string InsertSql(const profile::DeviceProfile& profile,
                      const std::vector<profile::RecordColumn>& columns,
                      const profile::RecordField* time_stamp) {
  std::string sql = "INSERT INTO " + Quoted(ValuesTable(profile)) + "(history_id" +
                    ColumnList(columns, time_stamp, "") + ") VALUES(?1";
  const std::size_t count = columns.size() + (time_stamp != nullptr ? 1 : 0);
  for (std::size_t i = 0; i < count; ++i) {
    // Parameter 1 is the history id, so two columns and a time stamp take ?2, ?3 and ?4.
    sql += ", ?" + std::to_string(i + 2);
  }
  return sql + ")";
}

// Drops any rows. The statement is finalized on return, so it is not left open during the next
// schema change.
void Run(const SqliteDatabase& db, const std::string& sql) {
  SqliteStatement statement(db, sql.c_str());
  while (statement.Step()) {
  }
}

// The values table as the profile lays it out, the view and the trigger over
// it; whatever an older layout left is replaced. Returns db, so that the
// insert is prepared once its table exists.
const SqliteDatabase& WithSchema(const SqliteDatabase& db, const profile::DeviceProfile& profile,
                                 const std::vector<profile::RecordColumn>& columns,
                                 const profile::RecordField* time_stamp) {
  const std::string table = Quoted(ValuesTable(profile));
  const std::string create = CreateValuesSql(profile, columns, time_stamp);
  SqliteStatement existing(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1");
  existing.BindText(1, ValuesTable(profile));
  const bool found = existing.Step();
  const std::string stored = found ? existing.Text(0) : "";
  // The text is already copied. An unfinished read would make SQLite refuse the DROP TABLE below.
  existing.Reset();
  if (found && stored == create) {
    return db;
  }
  const std::string view = Quoted(profile.device_type);
  const std::string trigger = Quoted(ValuesTable(profile) + "_delete");
  // The trigger belongs to history, so dropping the values table would not remove it. The new
  // table starts empty, and Fill writes its rows again.
  for (const std::string& sql : {
           "DROP VIEW IF EXISTS " + view,
           "DROP TRIGGER IF EXISTS " + trigger,
           "DROP TABLE IF EXISTS " + table,
           create,
           "CREATE TRIGGER " + trigger + " AFTER DELETE ON history BEGIN DELETE FROM " + table +
               " WHERE history_id = OLD.id; END",
           "CREATE VIEW " + view +
               " AS SELECT h.id AS history_id, h.device_id, h.seq, h.unix_time,"
               " datetime(h.unix_time, 'unixepoch', 'localtime') AS local_time" +
               ColumnList(columns, time_stamp, "v.") + " FROM history AS h JOIN " + table +
               " AS v ON v.history_id = h.id",
           std::string("CREATE TABLE IF NOT EXISTS history_columns("
                       " device_type TEXT NOT NULL, name TEXT NOT NULL, field TEXT NOT NULL,"
                       " element INTEGER NOT NULL, unit TEXT NOT NULL, scale REAL NOT NULL,"
                       " label TEXT NOT NULL, PRIMARY KEY(device_type, name))"),
       }) {
    Run(db, sql);
  }
  // Without this, columns the profile no longer has would stay described, and unchanged names
  // would violate the primary key.
  SqliteStatement forget(db, "DELETE FROM history_columns WHERE device_type = ?1");
  forget.BindText(1, profile.device_type).Step();
  SqliteStatement describe(db,
                           "INSERT INTO history_columns(device_type, name, field, element, unit,"
                           " scale, label) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  for (const profile::RecordColumn& column : columns) {
    describe.BindText(1, profile.device_type)
        .BindText(2, column.name)
        .BindText(3, column.field->name)
        .Bind(4, static_cast<sqlite3_int64>(column.index))
        .BindText(5, column.field->unit)
        .BindDouble(6, column.field->scale)
        .BindText(7, column.label)
        .Step();
  }
  return db;
}

}  // namespace

// Members are initialised in the header's order, which must stay: columns_ and time_stamp_ are
// derived from the copied profile_, and insert_ needs all three.
ReadableHistory::ReadableHistory(const SqliteDatabase& db, const profile::DeviceProfile& profile)
    : profile_(profile),
      columns_(CheckedColumns(profile_)),
      time_stamp_(TimeStampField(profile_)),
      insert_(WithSchema(db, profile_, columns_, time_stamp_),
              InsertSql(profile_, columns_, time_stamp_).c_str()) {
  Fill(db);
}

// Stored records of another data id or length are passed over, as the profile does not describe
// them.
void ReadableHistory::Fill(const SqliteDatabase& db) {
  const std::string sql =
      "SELECT h.id, h.record FROM history AS h WHERE h.data_id = ?1 AND"
      " length(h.record) = ?2 AND NOT EXISTS (SELECT 1 FROM " +
      Quoted(ValuesTable(profile_)) + " AS v WHERE v.history_id = h.id)";
  SqliteStatement missing(db, sql.c_str());
  missing.Bind(1, profile_.data_id).Bind(2, static_cast<sqlite3_int64>(profile_.record_size));
  while (missing.Step()) {
    const std::vector<unsigned char> record = missing.Blob(1);
    Insert(missing.Int64(0), record.data(), record.size());
  }
}

void ReadableHistory::Insert(std::int64_t id, const unsigned char* bytes, std::size_t length) {
  const std::vector<unsigned char> record(bytes, bytes + length);
  const profile::RecordDecoder decoder(profile_, record);
  insert_.Bind(1, id);
  // Values start at 2 and follow the order in which InsertSql names the columns.
  int parameter = 2;
  for (const profile::RecordColumn& column : columns_) {
    if (Scaled(column)) {
      insert_.BindDouble(parameter++, decoder.Value(*column.field, column.index));
    } else {
      insert_.Bind(parameter++, decoder.Stored(*column.field, column.index));
    }
  }
  if (time_stamp_ != nullptr) {
    insert_.BindText(parameter, decoder.TimeText(*time_stamp_));
  }
  // An insert yields no row, so one step runs it and resets the statement for the next call. A
  // repeated id fails on the primary key and throws.
  insert_.Step();
}

}  // namespace services
