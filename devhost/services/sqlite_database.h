#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace services {

// One open SQLite connection, closed on destruction. Failures become
// std::runtime_error messages that name the file.
class SqliteDatabase {
 public:
  // Opens with sqlite3_open_v2 flags, and with URI parameters such as
  // "immutable=1" when given; throws when it cannot.
  SqliteDatabase(const std::string& path, int flags, const std::string& parameters = "");
  ~SqliteDatabase();
  SqliteDatabase(SqliteDatabase&& other) noexcept;
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(SqliteDatabase&&) = delete;

  sqlite3* handle() const { return db_; }
  const std::string& path() const { return path_; }

  // "<path>: <what>: <SQLite's message for the last failed call>".
  std::runtime_error Failure(const std::string& what) const;

  // Runs SQL that takes no parameters; returns the first column of the first
  // row it yields, empty when none. Throws Failure(what).
  std::string Execute(const char* sql, const std::string& what);

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace services
