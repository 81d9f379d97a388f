/*
 * Wraps a prepared statement through its cycle: bind parameters, step through rows, read columns,
 * reset and bind again. Failures throw with the connection's message. Bound values survive a
 * reset, so a caller rebinds what changes.
 */
#include "sqlite_statement.h"

#include <climits>
#include <string>

namespace services {

SqliteStatement::SqliteStatement(const SqliteDatabase& db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db.handle(), sql, -1, &statement_, nullptr) != SQLITE_OK) {
    throw db.Failure(std::string("cannot prepare \"") + sql + "\"");
  }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

// Parameters count from 1. A statement left on a row must be Reset first, or SQLite refuses the
// binding.
SqliteStatement& SqliteStatement::Bind(int index, sqlite3_int64 value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
    throw db_.Failure("cannot bind parameter " + std::to_string(index));
  }
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, const unsigned char* bytes, std::size_t length) {
  // SQLite takes the length as an int, so the size is checked before the cast. SQLITE_TRANSIENT
  // makes it copy the bytes, and the caller's buffer may go afterwards.
  if (length > static_cast<std::size_t>(INT_MAX) ||
      sqlite3_bind_blob(statement_, index, bytes, static_cast<int>(length), SQLITE_TRANSIENT) !=
          SQLITE_OK) {
    throw db_.Failure("cannot bind parameter " + std::to_string(index));
  }
  return *this;
}

SqliteStatement& SqliteStatement::BindDouble(int index, double value) {
  if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK) {
    throw db_.Failure("cannot bind parameter " + std::to_string(index));
  }
  return *this;
}

SqliteStatement& SqliteStatement::BindText(int index, const std::string& text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX) ||
      sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    throw db_.Failure("cannot bind parameter " + std::to_string(index));
  }
  return *this;
}

bool SqliteStatement::Step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) {
    return true;
  }
  if (result == SQLITE_DONE) {
    // A further Step after false would run the statement from the start.
    sqlite3_reset(statement_);
    return false;
  }
  // The message describes the connection's latest failed call, so it is taken before the reset,
  // another call on it.
  const auto failure = db_.Failure(std::string("\"") + sqlite3_sql(statement_) + "\" failed");
  sqlite3_reset(statement_);
  throw failure;
}

void SqliteStatement::Reset() { sqlite3_reset(statement_); }

sqlite3_int64 SqliteStatement::Int64(int column) const {
  return sqlite3_column_int64(statement_, column);
}

// Needs a current row; columns count from 0. NULL and a zero-length blob both give an empty
// vector.
std::vector<unsigned char> SqliteStatement::Blob(int column) const {
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement_, column));
  const auto length = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
  return bytes == nullptr ? std::vector<unsigned char>()
                          : std::vector<unsigned char>(bytes, bytes + length);
}

std::string SqliteStatement::Text(int column) const {
  // The text is fetched before its length because fetching may convert the value: an integer 42
  // becomes "42", two bytes.
  const unsigned char* text = sqlite3_column_text(statement_, column);
  return text == nullptr
             ? std::string()
             : std::string(reinterpret_cast<const char*>(text),
                           static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

}  // namespace services
