#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "history_file.h"
#include "profile/device_profile.h"
#include "sqlite_database.h"
#include "sqlite_statement.h"

namespace services {

struct HistoryOptions {
  std::string path;
  std::int64_t keep_rows = 100000;  // per device; older rows are deleted
  HistorySync sync = HistorySync::kNormal;
};

struct HistoryRow {
  std::int64_t row_id = 0;
  unsigned device_id = 0;
  int data_id = 0;
  std::int64_t seq = 0;  // the device's rows count from 1
  // The time of the save since 1970-01-01 UTC; whole seconds in rows stored
  // before milliseconds were.
  std::chrono::milliseconds unix_time{0};
  std::vector<unsigned char> record;
};

// A record to store.
struct NewRow {
  unsigned device_id = 0;
  int data_id = 0;
  std::chrono::milliseconds unix_time{0};  // since 1970-01-01 UTC
  std::vector<unsigned char> record;
};

struct SavedRow {
  std::int64_t row_id = 0;
  std::int64_t rows = 0;  // rows the device keeps, this one included
};

// Stored records in one SQLite file, one row each. Use from one thread.
class HistoryStore {
 public:
  // Opens the file (see OpenHistoryFile); throws std::invalid_argument when
  // keep_rows is below 1.
  explicit HistoryStore(const HistoryOptions& options);

  // Makes the records of the profile's data id readable by name from any
  // SQLite client, those already stored included (see CreateHistoryView).
  // Waits up to 5 s for another connection's lock. Throws std::runtime_error
  // naming the file.
  void Describe(const profile::DeviceProfile& profile);

  // Inserts the record with its time (unix_ms, and its whole seconds in
  // unix_time) and deletes the device's rows beyond keep_rows, in one
  // transaction committed before it returns. Waits up to 5 s for another
  // connection's lock. Throws std::runtime_error naming the file; nothing of
  // the call is kept then.
  SavedRow Save(unsigned device_id, int data_id, const unsigned char* bytes, std::size_t length,
                std::chrono::milliseconds unix_time);
  // Saves the rows in order in one transaction; a lock of another connection
  // is waited for at most lock_wait. Returns what Save would for each, or
  // throws and keeps none of them.
  std::vector<SavedRow> SaveAll(const std::vector<const NewRow*>& rows,
                                std::chrono::milliseconds lock_wait);

  // The device's rows, oldest first.
  std::vector<HistoryRow> Rows(unsigned device_id);

 private:
  // Runs work in one write transaction, after waiting at most lock_wait for
  // it; nothing of it is kept when it throws.
  template <typename Work>
  void InTransaction(std::chrono::milliseconds lock_wait, Work work);
  // The insert and prune of Save; the caller holds the transaction.
  SavedRow Insert(unsigned device_id, int data_id, const unsigned char* bytes, std::size_t length,
                  std::chrono::milliseconds unix_time);

  std::int64_t keep_rows_;
  SqliteDatabase db_;
  SqliteStatement begin_;
  SqliteStatement commit_;
  SqliteStatement rollback_;
  SqliteStatement insert_;
  SqliteStatement prune_;
  SqliteStatement oldest_;
  SqliteStatement rows_;
};

// Milliseconds since 1970-01-01 UTC, now.
std::chrono::milliseconds UnixTimeNow();

}  // namespace services
