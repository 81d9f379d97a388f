#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/sqlite_database.h"

namespace history {

// Input the command cannot use: a file, an option, a range. main prints it
// on one line and exits 2.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the database holds of one device over a range.
struct DeviceSpan {
  unsigned device_id = 0;
  int data_id = 0;  // of its records; the lowest when they differ
  std::int64_t rows = 0;
  std::chrono::milliseconds first_time{0};  // since 1970-01-01 UTC
  std::chrono::milliseconds last_time{0};
};

struct StoredRecord {
  std::int64_t seq = 0;
  // The time of the save since 1970-01-01 UTC: whole seconds in a file, or
  // the rows of one, written before devhost stored milliseconds.
  std::chrono::milliseconds unix_time{0};
  int data_id = 0;
  std::vector<unsigned char> record;
};

// Seconds since 1970-01-01 UTC, both ends included: a record is in when the
// whole second of its time is.
struct TimeRange {
  std::int64_t since;
  std::int64_t until;
};

// A history database opened read-only. Each query is one read of SQLite's
// WAL snapshot, so a devhost writing the file meanwhile is neither blocked
// nor seen half-way.
class HistoryReader {
 public:
  // Throws InputError, one plain line, when the file is missing, cannot be
  // read, is no SQLite file, is damaged (see services::CheckIntact) or has no
  // history table of devhost's.
  explicit HistoryReader(const std::string& path);

  // The devices with records in the range, by device id.
  std::vector<DeviceSpan> Devices(const TimeRange& range);

  // The device's records up to range.until, oldest first; `since` of the
  // range is the caller's to apply.
  void ForEach(unsigned device_id, std::int64_t until,
               const std::function<void(const StoredRecord&)>& each);

 private:
  services::SqliteDatabase db_;
  // The time of a row in milliseconds, as SQL: unix_ms where the file has it.
  std::string time_ms_;
};

}  // namespace history
