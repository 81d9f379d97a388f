/*
 * Stores device records as numbered rows and keeps only the newest keep_rows of each device.
 * Writes go through InTransaction, which takes the write lock first and rolls back on failure;
 * Save and SaveAll share Insert, which numbers, stores and prunes within that transaction. Rows
 * reads a device's records back in seq order through its own prepared statement.
 */
#include "history_store.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "history_view.h"

namespace services {
namespace {

// Describe and Save wait this long for another connection's lock, as they
// always have; SaveAll waits what its caller allows.
constexpr std::chrono::milliseconds kLockWait{5000};

std::int64_t CheckedKeepRows(std::int64_t keep_rows) {
  if (keep_rows < 1) {
    throw std::invalid_argument("history: keep_rows must be at least 1");
  }
  return keep_rows;
}

// The single row a statement yields, column 0.
sqlite3_int64 SingleInt64(SqliteStatement& statement) {
  // MIN over no rows still yields a row, holding NULL, which SQLite reads as 0. The reset ends the
  // read so that it does not stay open.
  if (!statement.Step()) {
    return 0;
  }
  const sqlite3_int64 value = statement.Int64(0);
  statement.Reset();
  return value;
}

}  // namespace

// The insert finds its own seq: MAX over a device without rows is NULL, so its first row gets 1.
// Being an aggregate, the SELECT yields one row even then.
HistoryStore::HistoryStore(const HistoryOptions& options)
    : keep_rows_(CheckedKeepRows(options.keep_rows)),
      db_(OpenHistoryFile(options.path, options.sync)),
      begin_(db_, "BEGIN IMMEDIATE"),
      commit_(db_, "COMMIT"),
      rollback_(db_, "ROLLBACK"),
      insert_(db_,
              "INSERT INTO history(device_id, data_id, seq, unix_time, unix_ms, record)"
              " SELECT ?1, ?2, IFNULL(MAX(seq), 0) + 1, ?3, ?4, ?5 FROM history"
              " WHERE device_id = ?1"
              " RETURNING id, seq"),
      prune_(db_, "DELETE FROM history WHERE device_id = ?1 AND seq <= ?2"),
      oldest_(db_, "SELECT MIN(seq) FROM history WHERE device_id = ?1"),
      rows_(db_,
            "SELECT id, data_id, seq, IFNULL(unix_ms, unix_time * 1000), record FROM history"
            " WHERE device_id = ?1 ORDER BY seq") {}

template <typename Work>
void HistoryStore::InTransaction(std::chrono::milliseconds lock_wait, Work work) {
  sqlite3_busy_timeout(db_.handle(), static_cast<int>(lock_wait.count()));
  // Outside the try, since a BEGIN that fails leaves nothing to roll back. IMMEDIATE takes the
  // write lock now, so the wait for it comes before any work.
  begin_.Step();
  try {
    work();
    commit_.Step();
  } catch (...) {
    // On some errors SQLite has already rolled back by itself; autocommit is then on again and a
    // ROLLBACK would fail.
    if (sqlite3_get_autocommit(db_.handle()) == 0) {
      try {
        rollback_.Step();
      } catch (const std::exception&) {
        // The first failure is the one to report; a later BEGIN reports this one.
      }
    }
    throw;
  }
}

void HistoryStore::Describe(const profile::DeviceProfile& profile) {
  InTransaction(kLockWait, [&] { CreateHistoryView(db_, profile); });
}

SavedRow HistoryStore::Save(unsigned device_id, int data_id, const unsigned char* bytes,
                            std::size_t length, std::chrono::milliseconds unix_time) {
  SavedRow saved;
  InTransaction(kLockWait, [&] { saved = Insert(device_id, data_id, bytes, length, unix_time); });
  return saved;
}

std::vector<SavedRow> HistoryStore::SaveAll(const std::vector<const NewRow*>& rows,
                                            std::chrono::milliseconds lock_wait) {
  std::vector<SavedRow> saved;
  // One commit covers the whole batch: if any row fails, none is stored and the exception replaces
  // the result. Otherwise the results follow the order of rows.
  InTransaction(lock_wait, [&] {
    for (const NewRow* row : rows) {
      saved.push_back(Insert(row->device_id, row->data_id, row->record.data(), row->record.size(),
                             row->unix_time));
    }
  });
  return saved;
}

SavedRow HistoryStore::Insert(unsigned device_id, int data_id, const unsigned char* bytes,
                              std::size_t length, std::chrono::milliseconds unix_time) {
  // Rounds down, also before 1970: 1999 ms gives 1 and -1 ms gives -1.
  const std::int64_t seconds = std::chrono::floor<std::chrono::seconds>(unix_time).count();
  insert_.Bind(1, device_id)
      .Bind(2, data_id)
      .Bind(3, seconds)
      .Bind(4, static_cast<std::int64_t>(unix_time.count()))
      .Bind(5, bytes, length);
  if (!insert_.Step()) {
    throw db_.Failure("insert returned no row");
  }
  SavedRow saved;
  saved.row_id = insert_.Int64(0);
  const sqlite3_int64 seq = insert_.Int64(1);
  // Ends the insert once its returned row is read; a write statement still in progress would make
  // COMMIT fail.
  insert_.Reset();
  // With keep_rows 100 and seq 250, rows up to 150 go and 151 to 250 stay. The count below is then
  // 250 - 151 + 1 = 100, which relies on a device's seqs having no gaps.
  prune_.Bind(1, device_id).Bind(2, seq - keep_rows_).Step();
  saved.rows = seq - SingleInt64(oldest_.Bind(1, device_id)) + 1;
  return saved;
}

std::vector<HistoryRow> HistoryStore::Rows(unsigned device_id) {
  std::vector<HistoryRow> rows;
  rows_.Bind(1, device_id);
  while (rows_.Step()) {
    HistoryRow row;
    row.row_id = rows_.Int64(0);
    row.device_id = device_id;
    row.data_id = static_cast<int>(rows_.Int64(1));
    row.seq = rows_.Int64(2);
    row.unix_time = std::chrono::milliseconds(rows_.Int64(3));
    row.record = rows_.Blob(4);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::chrono::milliseconds UnixTimeNow() {
  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  return std::chrono::floor<milliseconds>(system_clock::now().time_since_epoch());
}

}  // namespace services
