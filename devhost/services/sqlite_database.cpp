/*
 * Opens and closes a SQLite connection and runs plain SQL on it. A path goes to SQLite as it
 * stands unless URI parameters are given; then it is escaped into a file URI.
 */
#include "sqlite_database.h"

#include <cctype>
#include <cstring>
#include <utility>

namespace services {

namespace {

// "file:" and the path, every byte a URI gives a meaning to escaped.
std::string FileUri(const std::string& path) {
  // A path "/a b?.db" becomes "file:/a%20b%3F.db", so its question mark does not start the
  // parameters.
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || std::strchr("/._-~", c) != nullptr) {
      uri += c;
    } else {
      uri += {'%', kHex[byte >> 4U], kHex[byte & 0xFU]};
    }
  }
  return uri;
}

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& path, int flags, const std::string& parameters)
    : path_(path) {
  const int result = parameters.empty()
                         ? sqlite3_open_v2(path.c_str(), &db_, flags, nullptr)
                         : sqlite3_open_v2((FileUri(path) + "?" + parameters).c_str(), &db_,
                                           flags | SQLITE_OPEN_URI, nullptr);
  if (result != SQLITE_OK) {
    // A failed open can still leave a handle, which owns the message: copy the text, then close.
    // The destructor does not run when a constructor throws.
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
    sqlite3_close(db_);
    throw std::runtime_error(path + ": cannot open: " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close_v2(db_); }

// The source keeps a null handle, so the connection is closed once. Move before preparing
// statements, which hold a reference to this object.
SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : path_(std::move(other.path_)), db_(std::exchange(other.db_, nullptr)) {}

std::runtime_error SqliteDatabase::Failure(const std::string& what) const {
  return std::runtime_error(path_ + ": " + what + ": " + sqlite3_errmsg(db_));
}

std::string SqliteDatabase::Execute(const char* sql, const std::string& what) {
  struct First {
    bool seen = false;
    std::string value;
  } first;
  const auto keep_first = [](void* context, int columns, char** values, char**) {
    auto& kept = *static_cast<First*>(context);
    // The flag, not the text, marks the first row, since its value may be NULL or empty.
    if (!kept.seen && columns > 0) {
      kept.seen = true;
      kept.value = values[0] != nullptr ? values[0] : "";
    }
    return 0;
  };
  if (sqlite3_exec(db_, sql, keep_first, &first, nullptr) != SQLITE_OK) {
    throw Failure(what);
  }
  return first.value;
}

}  // namespace services
