#include "history_view.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "profile/record_columns.h"
#include "sqlite_statement.h"

namespace services {
namespace {

// Names come from the profile; quoting keeps any of them a plain identifier.
std::string Quoted(const std::string& name) {
  if (name.find('"') != std::string::npos) {
    throw std::runtime_error("history: the name " + name + " cannot be a column");
  }
  return "\"" + name + "\"";
}

// A column of the view besides the record's own; no field may take its name.
bool ViewColumn(const std::string& name) {
  for (const char* own : {"history_id", "device_id", "seq", "unix_time", "unix_ms", "local_time"}) {
    if (name == own) {
      return true;
    }
  }
  return false;
}

// "00 01 02 ... FF": a byte's two hex digits are found at three times its value.
std::string HexTable() {
  std::string table;
  char pair[4];
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::snprintf(pair, sizeof pair, "%02X ", byte);
    table += pair;
  }
  return table;
}

// The byte at `offset` of the record (from 0) as a number. SQLite has no
// function from bytes to numbers, so the byte goes through hex() and its
// place in the table of the view's digits (no two digits across a blank can
// match); SQLite reads that uncorrelated subquery once per query.
std::string ByteSql(std::size_t offset) {
  return "((instr((SELECT pairs FROM digits), hex(substr(record, " + std::to_string(offset + 1) +
         ", 1))) - 1) / 3)";
}

// The stored little-endian number of `bytes` bytes at `offset`.
std::string UnsignedSql(std::size_t offset, std::size_t bytes) {
  std::string sql = ByteSql(offset);
  for (std::size_t i = 1; i < bytes; ++i) {
    sql += " + " + ByteSql(offset + i) + " * " + std::to_string(1ULL << (8 * i));
  }
  return "(" + sql + ")";
}

// Year (2 bytes), month, day, hour, minute, second.
std::string TimeStampSql(const profile::RecordField& field) {
  std::string sql = "printf('%04d-%02d-%02d %02d:%02d:%02d', " + UnsignedSql(field.offset, 2);
  for (std::size_t i = 2; i < 7; ++i) {
    sql += ", " + ByteSql(field.offset + i);
  }
  return sql + ")";
}

std::string ValueSql(const profile::RecordColumn& column) {
  const profile::RecordField& field = *column.field;
  if (field.type == profile::FieldType::kTimeStamp) {
    return TimeStampSql(field);
  }
  const std::size_t offset = field.offset + column.index * profile::ElementSize(field.type);
  std::string stored = UnsignedSql(offset, profile::ElementSize(field.type));
  if (field.type == profile::FieldType::kSigned16) {
    stored = "(" + stored + " - (" + ByteSql(offset + 1) + " >= 128) * 65536)";
  }
  if (field.scale == 1.0) {
    return stored;
  }
  // Dividing by a whole divisor gives the nearest double: 281 / 10.0 is 28.1,
  // 281 * 0.1 is 28.100000000000001.
  const double divisor = 1.0 / field.scale;
  char factor[40];
  if (std::abs(divisor - std::round(divisor)) < 1e-9) {
    std::snprintf(factor, sizeof factor, " / %.1f", std::round(divisor));
  } else {
    std::snprintf(factor, sizeof factor, " * %.17g", field.scale);
  }
  return stored + factor;
}

std::string ViewSql(const profile::DeviceProfile& profile,
                    const std::vector<profile::RecordColumn>& columns) {
  std::string sql = "CREATE VIEW " + Quoted(profile.device_type) + " AS WITH digits(pairs) AS" +
                    " (SELECT '" + HexTable() +
                    "')\n SELECT id AS history_id, device_id, seq, unix_time,"
                    " IFNULL(unix_ms, unix_time * 1000) AS unix_ms,"
                    " strftime('%Y-%m-%d %H:%M:%f', IFNULL(unix_ms, unix_time * 1000) / 1000.0,"
                    " 'unixepoch', 'localtime') AS local_time";
  for (const profile::RecordColumn& column : columns) {
    sql += ",\n " + ValueSql(column) + " AS " + Quoted(column.name);
  }
  return sql + "\nFROM history WHERE data_id = " + std::to_string(profile.data_id) +
         " AND length(record) = " + std::to_string(profile.record_size);
}

void Run(const SqliteDatabase& db, const std::string& sql) {
  SqliteStatement statement(db, sql.c_str());
  while (statement.Step()) {
  }
}

}  // namespace

void CreateHistoryView(const SqliteDatabase& db, const profile::DeviceProfile& profile) {
  const std::vector<profile::RecordColumn> columns = profile::RecordColumns(profile);
  for (const profile::RecordColumn& column : columns) {
    if (ViewColumn(column.name)) {
      throw std::runtime_error("history: the " + profile.device_type + " field " + column.name +
                               " takes the name of a history column");
    }
  }
  Run(db, "DROP VIEW IF EXISTS " + Quoted(profile.device_type));
  Run(db, ViewSql(profile, columns));
  Run(db,
      "CREATE TABLE IF NOT EXISTS history_columns("
      " device_type TEXT NOT NULL, name TEXT NOT NULL, field TEXT NOT NULL,"
      " element INTEGER NOT NULL, unit TEXT NOT NULL, scale REAL NOT NULL,"
      " label TEXT NOT NULL, PRIMARY KEY(device_type, name))");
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
}

}  // namespace services
