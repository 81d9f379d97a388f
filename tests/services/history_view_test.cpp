/*
 * Checks that raw pump records kept in a SQLite history table can be read through an SQL view,
 * pump, which gives a named and scaled column for each field element. A test creates or reopens a
 * history file, calls Describe with the parsed profile so that the view exists, saves byte records
 * and compares the text rows that Query returns. The fixture holds the profile and the path of a
 * temporary database. PumpRecord supplies bytes with known values, and the random test takes
 * RecordDecoder as the second reading of the same bytes.
 */
#include "services/history_view.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "profile/profile_reader.h"
#include "profile/record_columns.h"
#include "profile/record_decoder.h"
#include "pump_profile.h"
#include "services/history_store.h"
#include "sqlite_rows.h"
#include "temp_dir.h"

using services::HistoryOptions;
using services::HistoryStore;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// The history table exactly as the version before readable columns made it.
constexpr char kRawOnlySchema[] =
    "CREATE TABLE history( id INTEGER PRIMARY KEY, device_id INTEGER NOT NULL,"
    " data_id INTEGER NOT NULL, seq INTEGER NOT NULL, unix_time INTEGER NOT NULL,"
    " record BLOB NOT NULL, UNIQUE(device_id, seq));";

// A pump record: id, state, flow (s16 x 0.1), two words, a time stamp.
std::vector<unsigned char> PumpRecord(std::uint32_t id, std::int16_t flow, std::uint16_t word1) {
  // The vector starts as zeros, so bytes 12 and 13, which no memcpy below fills, stay 0. A record
  // must have these 21 bytes to show up in the pump view.
  std::vector<unsigned char> record(21, 0);
  const std::uint16_t state = 3;
  const std::uint16_t word0 = 0xFFFF;
  // The year comes low byte first: 0xEA + 0x07 * 256 = 2026. Month, day, hour, minute and second
  // take one byte each.
  const unsigned char stamp[7] = {0xEA, 0x07, 12, 18, 9, 5, 7};  // 2026-12-18 09:05:07
  // memcpy copies the host's byte order, while the view reads numbers low byte first, as the hex
  // record of the raw-only test shows. The values therefore come out right on a little-endian
  // host.
  std::memcpy(record.data(), &id, 4);
  std::memcpy(record.data() + 4, &state, 2);
  std::memcpy(record.data() + 6, &flow, 2);
  std::memcpy(record.data() + 8, &word0, 2);
  std::memcpy(record.data() + 10, &word1, 2);
  std::memcpy(record.data() + 14, stamp, 7);
  return record;
}

// A failed ASSERT returns from this helper only; the calling test goes on.
void Execute(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

class HistoryViewTest : public ::testing::Test {
 protected:
  HistoryOptions Options(std::int64_t keep_rows = 100000) const {
    HistoryOptions options;
    options.path = path_;
    options.keep_rows = keep_rows;
    return options;
  }

  static void Save(HistoryStore& store, unsigned device, const std::vector<unsigned char>& record,
                   milliseconds unix_time, int data_id = 7) {
    store.Save(device, data_id, record.data(), record.size(), unix_time);
  }

  profile::DeviceProfile pump_ = profile::ParseProfile(kPumpProfile);
  // path_ is computed from dir_, and members are initialised in declaration order, so dir_ must
  // stay above it.
  TempDir dir_;
  std::string path_ = dir_.File("history.db");
};

// The id has its top bit set and must read as 4275878552, not as a negative number, while flow is
// signed: -123 * 0.1 = -12.3.
TEST_F(HistoryViewTest, EveryNumberReadsByNameScaledWithSignAndUnit) {
  {
    HistoryStore store(Options());
    store.Describe(pump_);
    Save(store, 3, PumpRecord(0xFEDCBA98u, -123, 17), seconds(1797580800));
  }
  // local_time is compared inside the SQL and yields 1, so the expected row does not depend on the
  // machine's time zone.
  EXPECT_EQ(Query(path_,
                  "SELECT device_id, seq, unix_time, local_time = datetime(1797580800, 'unixepoch',"
                  " 'localtime') || '.000', id, state, flow, words_0, words_1, stamp FROM pump"),
            std::vector<std::string>{"3|1|1797580800|1|4275878552|3|-12.3|65535|17|"
                                     "2026-12-18 09:05:07"});
  // An array field gives one row per element: words becomes words_0 and words_1, with element 0
  // and 1.
  EXPECT_EQ(Query(path_,
                  "SELECT name, field, element, unit, scale, label FROM history_columns"
                  " WHERE device_type = 'pump' ORDER BY rowid"),
            (std::vector<std::string>{"id|id|0||1.0|", "state|state|0||1.0|state",
                                      "flow|flow|0|l/s|0.1|Flow rate", "words_0|words|0||1.0|",
                                      "words_1|words|1||1.0|", "stamp|stamp|0||1.0|"}));
}

// "2026-12-18 09:05:07" of the local time zone, as localtime_r gives it.
std::string LocalSecond(std::time_t unix_time) {
  std::tm local{};
  localtime_r(&unix_time, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Two saves half a second apart, and one of a file of before: whole seconds.
TEST_F(HistoryViewTest, TimesReadWithTheMillisecondsOfTheSave) {
  Execute(path_, kRawOnlySchema);
  // 42 zero digits are 21 zero bytes, so the old row has the right size for the view. Its table
  // had no milliseconds, hence 1797580799 reads as 1797580799000. The two later saves continue at
  // seq 2 and 3.
  Execute(path_,
          "INSERT INTO history(device_id, data_id, seq, unix_time, record) VALUES"
          " (1, 7, 1, 1797580799, x'" +
              std::string(42, '0') + "')");
  {
    HistoryStore store(Options());
    store.Describe(pump_);
    Save(store, 1, PumpRecord(1, 10, 0), milliseconds(1797580800'123));
    Save(store, 1, PumpRecord(1, 10, 0), milliseconds(1797580800'623));
  }
  EXPECT_EQ(
      Query(path_, "SELECT seq, unix_time, unix_ms, local_time FROM pump ORDER BY seq"),
      (std::vector<std::string>{"1|1797580799|1797580799000|" + LocalSecond(1797580799) + ".000",
                                "2|1797580800|1797580800123|" + LocalSecond(1797580800) + ".123",
                                "3|1797580800|1797580800623|" + LocalSecond(1797580800) + ".623"}));
}

// The second row has data id 8 and the third is 20 bytes long. Both are absent from the view, yet
// Rows still finds three, so Save accepts them and the view does the filtering.
TEST_F(HistoryViewTest, OnlyRecordsOfTheProfilesDataIdAndSizeGetValues) {
  HistoryStore store(Options());
  store.Describe(pump_);
  Save(store, 1, PumpRecord(1, 10, 0), seconds(100));
  Save(store, 1, PumpRecord(1, 20, 0), seconds(101), 8);
  Save(store, 1, std::vector<unsigned char>(20, 0), seconds(102));
  EXPECT_EQ(Query(path_, "SELECT seq, flow FROM pump"), std::vector<std::string>{"1|1.0"});
  EXPECT_EQ(store.Rows(1).size(), 3U);
}

TEST_F(HistoryViewTest, RawOnlyDatabaseReadsByNameAndItsRecordsStayByteExact) {
  Execute(path_, kRawOnlySchema);
  // 85ff is 0xFF85, which is -123 as a signed 16-bit number and so -12.3. The one-byte record at
  // seq 2 is too short for the view, which is why rows 1 and 3 are expected below.
  Execute(path_,
          "INSERT INTO history(device_id, data_id, seq, unix_time, record) VALUES"
          " (2, 7, 1, 500, x'" +
              std::string("02000000"
                          "0300"
                          "85ff"
                          "ffff"
                          "0500"
                          "0000"
                          "ea070c1209050a") +
              "'), (2, 7, 2, 501, x'00')");
  const std::string before = Query(path_, "SELECT hex(record) FROM history ORDER BY id")[0];
  {
    HistoryStore store(Options());
    store.Describe(pump_);
    Save(store, 2, PumpRecord(2, 40, 9), seconds(502));
  }
  EXPECT_EQ(Query(path_, "SELECT seq, id, flow, words_1, stamp FROM pump ORDER BY seq"),
            (std::vector<std::string>{"1|2|-12.3|5|2026-12-18 09:05:10",
                                      "3|2|4.0|9|2026-12-18 09:05:07"}));
  EXPECT_EQ(Query(path_, "SELECT hex(record) FROM history ORDER BY id")[0], before);
  EXPECT_EQ(Query(path_, "SELECT count(*) FROM history"), std::vector<std::string>{"3"});
}

TEST_F(HistoryViewTest, SqlDecodesRandomRecordsAsTheDecoderDoes) {
  // The fixed seed gives the same bytes in each run, so a failing record can be reproduced.
  // Nothing keeps the bytes to valid dates; SQL and decoder must agree on impossible months too.
  std::mt19937 random(15);
  std::vector<std::vector<unsigned char>> records;
  {
    HistoryStore store(Options());
    store.Describe(pump_);
    for (int i = 0; i < 200; ++i) {
      std::vector<unsigned char> record(21);
      for (unsigned char& byte : record) {
        byte = static_cast<unsigned char>(random());
      }
      Save(store, 1, record, seconds(i));
      records.push_back(record);
    }
  }
  const std::vector<profile::RecordColumn> columns = profile::RecordColumns(pump_);
  // history_id comes first so that each further column can be appended with a leading comma; its
  // cell is dropped below. Ordering by seq makes rows[r] belong to records[r].
  std::string sql = "SELECT history_id";
  for (const profile::RecordColumn& column : columns) {
    sql += ", " + column.name;
  }
  const std::vector<std::string> rows = Query(path_, sql + " FROM pump ORDER BY seq");
  ASSERT_EQ(rows.size(), records.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const profile::RecordDecoder decoder(pump_, records[r]);
    std::istringstream cells(rows[r]);
    std::string cell;
    std::getline(cells, cell, '|');  // history_id
    for (const profile::RecordColumn& column : columns) {
      std::getline(cells, cell, '|');
      if (column.field->type == profile::FieldType::kTimeStamp) {
        EXPECT_EQ(cell, decoder.TimeText(*column.field)) << "record " << r;
      } else {
        EXPECT_DOUBLE_EQ(std::stod(cell), decoder.Value(*column.field, column.index))
            << column.name << " of record " << r;
      }
    }
  }
}

TEST_F(HistoryViewTest, FieldNamedLikeAHistoryColumnIsRefused) {
  profile::DeviceProfile clash = pump_;
  // record[1] is state. As seq it would collide with a column the view already has.
  clash.record[1].name = "seq";
  HistoryStore store(Options());
  EXPECT_THROW(store.Describe(clash), std::runtime_error);
}

TEST_F(HistoryViewTest, TheViewOfAnOlderProfileIsReplaced) {
  profile::DeviceProfile older = pump_;
  older.record.erase(older.record.begin() + 3);  // no words yet
  {
    HistoryStore store(Options());
    store.Describe(older);
    Save(store, 1, PumpRecord(1, 5, 33), seconds(10));
  }
  // Query returns an SQL failure as a row starting with "error:"; rfind from position 0 tests for
  // that prefix.
  EXPECT_EQ(Query(path_, "SELECT words_1 FROM pump").front().rfind("error:", 0), 0U);
  HistoryStore store(Options());
  store.Describe(pump_);
  // This row was saved under the older profile, but its stored bytes included the words, so the
  // new view can decode 33 from them.
  EXPECT_EQ(Query(path_, "SELECT flow, words_1 FROM pump"), std::vector<std::string>{"0.5|33"});
}

}  // namespace
