#include "services/history_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "noise.h"
#include "sqlite_rows.h"
#include "temp_dir.h"
#include "unprivileged.h"

using services::HistoryOptions;
using services::HistoryStore;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

std::vector<unsigned char> Record(unsigned seed) {
  std::vector<unsigned char> record(287);
  for (std::size_t i = 0; i < record.size(); ++i) {
    record[i] = static_cast<unsigned char>(i * 7 + seed);  // every byte value occurs
  }
  return record;
}

std::vector<std::int64_t> Seqs(const std::vector<services::HistoryRow>& rows) {
  std::vector<std::int64_t> seqs;
  for (const auto& row : rows) seqs.push_back(row.seq);
  return seqs;
}

void RunSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(db);
}

// What opening the store says, or "opened".
std::string OpenError(const HistoryOptions& options) {
  try {
    HistoryStore store(options);
    return "opened";
  } catch (const std::exception& error) {
    return std::string("threw: ") + error.what();
  }
}

class HistoryStoreTest : public ::testing::Test {
 protected:
  HistoryOptions Options(std::int64_t keep_rows = 100000) const {
    HistoryOptions options;
    options.path = path_;
    options.keep_rows = keep_rows;
    return options;
  }

  static void Save(HistoryStore& store, unsigned device, unsigned seed) {
    const auto record = Record(seed);
    store.Save(device, 5077, record.data(), record.size(), seconds(1700000000 + seed));
  }

  TempDir dir_;
  std::string path_ = dir_.File("history.db");
};

// Two saves within one second keep their order in time: 0.5 s apart, and
// the last 1 ms after the one before.
const milliseconds kSaveTimes[] = {milliseconds(1700000000'250), milliseconds(1700000000'750),
                                   milliseconds(1700000000'751)};

TEST_F(HistoryStoreTest, RowsReadBackByteExact) {
  HistoryStore store(Options());
  for (unsigned seed = 0; seed < 3; ++seed) {
    const auto record = Record(seed);
    const services::SavedRow saved =
        store.Save(4, 5077, record.data(), record.size(), kSaveTimes[seed]);
    EXPECT_EQ(saved.rows, seed + 1);
  }
  const auto other = Record(99);
  store.Save(5, 6000, other.data(), other.size(), seconds(42));

  const auto rows = store.Rows(4);
  ASSERT_EQ(rows.size(), 3U);
  for (unsigned seed = 0; seed < 3; ++seed) {
    EXPECT_EQ(rows[seed].device_id, 4U);
    EXPECT_EQ(rows[seed].data_id, 5077);
    EXPECT_EQ(rows[seed].seq, seed + 1);
    EXPECT_EQ(rows[seed].unix_time, kSaveTimes[seed]);
    EXPECT_EQ(rows[seed].record, Record(seed));
  }
  const auto others = store.Rows(5);
  ASSERT_EQ(others.size(), 1U);
  EXPECT_EQ(others[0].data_id, 6000);
  EXPECT_EQ(others[0].record, other);
  EXPECT_TRUE(store.Rows(6).empty());
}

TEST_F(HistoryStoreTest, RowsOutliveTheStoreAndNumberingGoesOn) {
  {
    HistoryStore store(Options());
    Save(store, 1, 1);
    Save(store, 1, 2);
  }
  HistoryStore store(Options());
  Save(store, 1, 3);
  const auto rows = store.Rows(1);
  EXPECT_EQ(Seqs(rows), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(rows.back().record, Record(3));
}

// unix_time keeps the whole seconds every reader of before takes; unix_ms
// comes beside it. A time before 1970 rounds down as well.
TEST_F(HistoryStoreTest, UnixTimeHoldsTheWholeSecondsOfTheSave) {
  {
    HistoryStore store(Options());
    const auto record = Record(1);
    for (const milliseconds at : {milliseconds(1700000000'999), milliseconds(-1)}) {
      store.Save(1, 5077, record.data(), record.size(), at);
    }
  }
  EXPECT_EQ(Query(path_, "SELECT unix_time, unix_ms FROM history ORDER BY seq"),
            (std::vector<std::string>{"1700000000|1700000000999", "-1|-1"}));
}

// A file as devhost wrote it before milliseconds: its rows read as whole
// seconds, it gains unix_ms without a row rewritten, and new rows keep
// their milliseconds.
TEST_F(HistoryStoreTest, FileOfWholeSecondsGoesOnWithMilliseconds) {
  RunSql(path_,
         "CREATE TABLE history( id INTEGER PRIMARY KEY, device_id INTEGER NOT NULL,"
         " data_id INTEGER NOT NULL, seq INTEGER NOT NULL, unix_time INTEGER NOT NULL,"
         " record BLOB NOT NULL, UNIQUE(device_id, seq));"
         "INSERT INTO history(device_id, data_id, seq, unix_time, record)"
         " VALUES(1, 5077, 1, 1700000000, x'0102'), (1, 5077, 2, 1700000000, x'0304');");
  {
    HistoryStore store(Options());
    const auto record = Record(3);
    store.Save(1, 5077, record.data(), record.size(), milliseconds(1700000000'500));
    const auto rows = store.Rows(1);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].unix_time, seconds(1700000000));
    EXPECT_EQ(rows[1].unix_time, seconds(1700000000));
    EXPECT_EQ(rows[1].record, (std::vector<unsigned char>{3, 4}));
    EXPECT_EQ(rows[2].unix_time, milliseconds(1700000000'500));
    EXPECT_EQ(rows[2].seq, 3);
  }
  EXPECT_EQ(Query(path_, "SELECT seq, unix_time, unix_ms IS NULL FROM history ORDER BY seq"),
            (std::vector<std::string>{"1|1700000000|1", "2|1700000000|1", "3|1700000000|0"}));
  HistoryStore again(Options());  // opens as a file of today's
  EXPECT_EQ(again.Rows(1).size(), 3U);
}

TEST_F(HistoryStoreTest, FileIsInWalMode) {
  HistoryStore store(Options());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

TEST_F(HistoryStoreTest, RetentionDeletesTheOldestRowsOfThatDeviceOnly) {
  {
    HistoryStore store(Options(3));
    Save(store, 2, 0);
    for (unsigned seed = 1; seed <= 5; ++seed) {
      const auto record = Record(seed);
      const auto saved = store.Save(1, 5077, record.data(), record.size(), seconds(seed));
      EXPECT_EQ(saved.rows, seed < 3 ? seed : 3U);
    }
    const auto rows = store.Rows(1);
    EXPECT_EQ(Seqs(rows), (std::vector<std::int64_t>{3, 4, 5}));
    EXPECT_EQ(rows.front().record, Record(3));
    EXPECT_EQ(store.Rows(2).size(), 1U);
  }
  HistoryStore smaller(Options(2));
  Save(smaller, 1, 6);
  EXPECT_EQ(Seqs(smaller.Rows(1)), (std::vector<std::int64_t>{5, 6}));
}

TEST_F(HistoryStoreTest, KeepRowsBelowOneIsRefused) {
  EXPECT_THROW(HistoryStore store(Options(0)), std::invalid_argument);
}

TEST_F(HistoryStoreTest, NotADatabaseIsRefusedAndLeftAsItWas) {
  const std::string text(4096, 'x');
  WriteBytes(path_, text);
  const std::string error = OpenError(Options());
  EXPECT_NE(error.find(path_), std::string::npos) << error;
  EXPECT_NE(error.find("file is not a database"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(path_), text);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"history.db"});
}

// Another application's database would be switched to WAL and given our
// table; a device or a FIFO would be taken for an empty database with its
// journal beside it.
TEST_F(HistoryStoreTest, FileNotOursIsRefusedAndLeftAsItWas) {
  struct Case {
    const char* name;
    const char* sql;  // run on a file of ours, or on a new database without one
    bool ours;
    const char* holds;  // as the refusal names it
  };
  const Case cases[] = {
      {"another application's table", "CREATE TABLE foo(x); INSERT INTO foo VALUES(1);", false,
       "table foo"},
      {"a table history of its own", "CREATE TABLE history(id, text)", false,
       "table history with columns of its own"},
      {"a view beside ours", "CREATE VIEW recent AS SELECT * FROM history", true, "view recent"},
      {"an index on our table", "CREATE INDEX by_time ON history(unix_time)", true,
       "index by_time"},
      {"a trigger on our table", "CREATE TRIGGER t AFTER INSERT ON history BEGIN SELECT 1; END",
       true, "trigger t"},
      {"a table history_columns of its own", "CREATE TABLE history_columns(name, kind)", true,
       "table history_columns with columns of its own"},
      {"a table history_columns of its own and a view",
       "CREATE TABLE history_columns(name, kind); CREATE VIEW igntc AS SELECT 1", true,
       "table history_columns with columns of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path_.c_str());
    if (c.ours) {
      HistoryStore store(Options());
      Save(store, 1, 1);
    }
    RunSql(path_, c.sql);
    const std::string before = ReadBytes(path_);
    EXPECT_EQ(OpenError(Options()), "threw: " + path_ + ": the database holds " + c.holds +
                                        ", not made by devhost: give --history a file of its own");
    EXPECT_TRUE(ReadBytes(path_) == before) << "the file changed";
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"history.db"}) << "no journal, no log";
  }
}

// /dev/null was taken for an empty database and given /dev/null-journal; a
// node of that device in a directory of the test's own shows it (making one
// takes root: without it that case is left out).
TEST_F(HistoryStoreTest, PathThatIsNoRegularFileIsRefusedWithoutAJournal) {
  const std::pair<const char*, int (*)(const char*)> cases[] = {
      {"a character device",
       [](const char* path) { return mknod(path, S_IFCHR | 0666, makedev(1, 3)); }},
      {"a FIFO", [](const char* path) { return mkfifo(path, 0600); }},
      {"a directory", [](const char* path) { return mkdir(path, 0700); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string path = dir.File("history.db");
    if (make(path.c_str()) != 0) {
      ASSERT_EQ(errno, EPERM);
      continue;
    }
    HistoryOptions options = Options();
    options.path = path;
    EXPECT_EQ(OpenError(options), "threw: " + path + ": not a regular file");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"history.db"});
  }
}

TEST_F(HistoryStoreTest, ReadOnlyFileIsRefusedAndLeftAsItWas) {
  {
    HistoryStore store(Options());
    Save(store, 1, 1);
  }
  const std::string before = ReadBytes(path_);
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  const std::string error = RunUnprivileged([&] { return OpenError(Options()); });
  EXPECT_EQ(error,
            "threw: " + path_ + ": the database is read-only (check the file and its directory)");
  EXPECT_EQ(ReadBytes(path_), before);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"history.db"});
}

TEST_F(HistoryStoreTest, ReadOnlyDirectoryIsRefusedWithoutCreatingAFile) {
  ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
  const std::string error = RunUnprivileged([&] { return OpenError(Options()); });
  EXPECT_NE(error.find("threw: " + path_ + ": cannot open"), std::string::npos) << error;
  EXPECT_TRUE(dir_.Names().empty());
}

// Our own file is in WAL mode already; a database with nothing in it yet still
// has a rollback journal.
TEST_F(HistoryStoreTest, DatabaseInAReadOnlyDirectoryIsRefusedAndLeftAsItWas) {
  for (const bool ours : {true, false}) {
    std::remove(path_.c_str());
    if (ours) {
      HistoryStore store(Options());
      Save(store, 1, 1);
    } else {
      RunSql(path_, "PRAGMA user_version = 7");
    }
    ASSERT_EQ(chmod(path_.c_str(), 0666), 0);  // only the directory is read-only
    const std::string before = ReadBytes(path_);
    ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
    const std::string error = RunUnprivileged([&] { return OpenError(Options()); });
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    EXPECT_EQ(error.rfind("threw: " + path_ + ": cannot ", 0), 0U) << error;
    EXPECT_NE(error.find("attempt to write a readonly database"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(path_), before) << error;
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"history.db"}) << error;
  }
}

// 8 KB of noise in the middle of a file of ours, as a bad sector or a torn
// copy leaves it, with and without the log of a run that was killed: the file
// was taken and written to.
TEST_F(HistoryStoreTest, DamagedFileIsRefusedAndLeftAsItWas) {
  {
    HistoryStore store(Options());
    for (unsigned seed = 0; seed < 2000; ++seed) {
      Save(store, 1, seed);
    }
  }
  const std::string bytes = WithNoise(ReadBytes(path_), ReadBytes(path_).size() / 2, 8192);
  for (const bool log_left : {false, true}) {
    SCOPED_TRACE(log_left ? "with the log of a killed run" : "after a clean stop");
    TempDir dir;
    HistoryOptions options = Options();
    options.path = dir.File("history.db");
    WriteBytes(options.path, bytes);
    std::vector<std::string> names{"history.db"};
    if (log_left) {
      // The log and its index of a store still open, beside a copy of its
      // file, are what a kill leaves.
      HistoryStore live(Options());
      Save(live, 2, 1);
      for (const std::string end : {"-shm", "-wal"}) {
        WriteBytes(options.path + end, ReadBytes(path_ + end));
        names.push_back("history.db" + end);
      }
    }
    const std::string log = ReadBytes(options.path + "-wal");
    const std::string error = OpenError(options);
    EXPECT_EQ(error.rfind("threw: " + options.path + ": the database is damaged (", 0), 0U)
        << error;
    EXPECT_NE(error.find("): it is left as it is; move it aside, or save what it holds with "
                         "sqlite3's .recover"),
              std::string::npos)
        << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_TRUE(ReadBytes(options.path) == bytes) << "the file changed";
    EXPECT_TRUE(ReadBytes(options.path + "-wal") == log) << "the log changed";
    EXPECT_EQ(dir.Names(), names);
  }
}

}  // namespace
