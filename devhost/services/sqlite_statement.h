#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <vector>

#include "sqlite_database.h"

namespace services {

// A prepared statement on a connection that outlives it.
class SqliteStatement {
 public:
  SqliteStatement(const SqliteDatabase& db, const char* sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  SqliteStatement& Bind(int index, sqlite3_int64 value);
  SqliteStatement& Bind(int index, const unsigned char* bytes, std::size_t length);
  SqliteStatement& BindDouble(int index, double value);
  SqliteStatement& BindText(int index, const std::string& text);

  // Steps to the next row; false when there is none. The statement is reset
  // when it is done or fails, ready for its next use.
  bool Step();
  // Resets a statement left before its last row.
  void Reset();

  sqlite3_int64 Int64(int column) const;
  std::vector<unsigned char> Blob(int column) const;
  // Empty for NULL.
  std::string Text(int column) const;

 private:
  const SqliteDatabase& db_;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace services
