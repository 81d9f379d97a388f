// igntc-history on databases written here by the host's own history store.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "history_fixture.h"
#include "noise.h"
#include "services/history_store.h"
#include "sim_harness.h"
#include "temp_dir.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Gives each test a store that stays open until the test ends, so the command reads the file while
// its writer still has it.
class HistoryCliTest : public testing::Test {
 protected:
  void Save(unsigned device, const Igntc_Data_t& record, std::chrono::milliseconds unix_time) {
    const std::vector<unsigned char> bytes = Bytes(record);
    // This data id goes beside the record and is what the list of devices shows; the record has a
    // data_id field of its own, which the exported rows show.
    store_.Save(device, 5077, bytes.data(), bytes.size(), unix_time);
  }

  std::string db_ = TempPath("history.db");
  // Built from db_, so it has to be declared after it.
  services::HistoryStore store_{services::HistoryOptions{db_}};
};

// The record layout as the shipped profile states it, read here with jsoncpp
// and decoded by hand, so the command's own decoding has something to meet.
Json::Value ShippedRecordLayout() {
  std::ifstream file(IGNTC_PROFILE_SOURCE);
  Json::Value profile;
  file >> profile;
  return profile["record"];
}

// Puts the value together from single bytes, low byte first, and so depends on neither the host's
// byte order nor the struct. The index counts elements, of 4 bytes for u32 and 2 for the other
// types.
double ByHand(const std::vector<unsigned char>& bytes, const Json::Value& field,
              std::size_t index) {
  const std::string type = field["type"].asString();
  const std::size_t at = field["offset"].asUInt() + index * (type == "u32" ? 4 : 2);
  const auto byte = [&bytes](std::size_t i) { return static_cast<std::uint32_t>(bytes[i]); };
  const std::uint32_t low = byte(at) | (byte(at + 1) << 8U);
  double stored = low;
  if (type == "s16") {
    // Two's complement by hand: -1234 is stored as 64302, and 64302 - 65536 gives it back. 0x8000
    // is the lowest value, -32768.
    stored = low >= 0x8000 ? static_cast<double>(low) - 65536.0 : low;
  } else if (type == "u32") {
    // The upper half counts 65536 each: 4000000000 is 61035 * 65536 + 10240. A double holds any
    // 32-bit number exactly.
    stored = low + 65536.0 * (byte(at + 2) | (byte(at + 3) << 8U));
  }
  return stored * (field.isMember("scale") ? field["scale"].asDouble() : 1.0);
}

TEST_F(HistoryCliTest, EveryFieldOfAKnownRecordDecodesAsTheLayoutSays) {
  Igntc_Data_t record;
  auto* raw = reinterpret_cast<unsigned char*>(&record);
  // As 37 is odd, the bytes (11, 48, 85 and so on) repeat only after 256 places, so a field read
  // at a wrong offset or with its bytes swapped shows another number.
  for (std::size_t i = 0; i < sizeof record; ++i) {
    raw[i] = static_cast<unsigned char>(i * 37 + 11);  // every byte value, high bits too
  }
  // Fixed values over the pattern, some at the edges of their types: above the signed 32-bit range
  // here, and the lowest 16-bit number in reg_263.
  record.data_id = 4000000000U;
  record.battery_voltage = 281;  // 28.1 V
  record.rpm = -1234;
  record.reg_263 = -32768;
  record.gen_v_l1_n = 230;
  record.alarm3[13] = 2;
  Save(7, record, seconds(1797600605));
  const std::vector<unsigned char> bytes = Bytes(record);

  const RunResult run = RunHistory({db_, "--json"});
  ASSERT_TRUE(ExitedWith(run, 0)) << run.err;
  const std::vector<Json::Value> rows = JsonLines(run.out);
  ASSERT_EQ(rows.size(), 1U) << run.out;
  const Json::Value& row = rows[0];
  EXPECT_EQ(row["device_id"].asUInt(), 7U);
  EXPECT_EQ(row["seq"].asInt(), 1);
  EXPECT_EQ(row["unix_time"].asInt64(), 1797600605);
  EXPECT_EQ(row["unix_ms"].asInt64(), 1797600605000);
  // Compared exactly: the printed number has to read back as the very double 28.1, not as a
  // product that is slightly off.
  EXPECT_EQ(row["battery_voltage"].asDouble(), 28.1);
  EXPECT_EQ(row["rpm"].asInt(), -1234);
  EXPECT_EQ(row["reg_263"].asInt(), -32768);
  EXPECT_EQ(row["data_id"].asUInt64(), 4000000000U);
  EXPECT_EQ(row["gen_v_l1_n"].asInt(), 230);
  // An element of an array is a column of its own, named after the array and its index.
  EXPECT_EQ(row["alarm3_13"].asInt(), 2);

  std::size_t numbers = 0;
  for (const Json::Value& field : ShippedRecordLayout()) {
    // A time is no number; it is checked as text below and is among the six columns added to the
    // count at the end.
    if (field["type"].asString() == "ttime") {
      continue;
    }
    const std::size_t count = field.isMember("count") ? field["count"].asUInt() : 1;
    for (std::size_t i = 0; i < count; ++i) {
      // Only a field of more than one element gets the index behind its name.
      const std::string name =
          field["name"].asString() + (count > 1 ? "_" + std::to_string(i) : "");
      ASSERT_TRUE(row.isMember(name)) << name;
      EXPECT_NEAR(row[name].asDouble(), ByHand(bytes, field, i), 1e-9) << name;
      ++numbers;
    }
  }
  // The record's own time stamp: year (2 bytes), month, day, hour, minute, second.
  char stamp[80];
  // The bytes still hold the pattern, so the month or hour may be none of a calendar's; the
  // command has to print the numbers as they are.
  const unsigned char* at = bytes.data() + offsetof(Igntc_Data_t, time_stamp);
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", at[0] | (at[1] << 8U), at[2],
                at[3], at[4], at[5], at[6]);
  EXPECT_EQ(row["time_stamp"].asString(), stamp);
  // device_id, seq, unix_time, unix_ms, local_time, time_stamp
  EXPECT_EQ(row.size(), numbers + 6);
}

TEST_F(HistoryCliTest, ListsDevicesAndPicksByDeviceAndTime) {
  // The devices take turns, so a row's number shows whether rows are counted per device or over
  // the whole table.
  for (int i = 0; i < 10; ++i) {
    Save(1, QuietRecord(1), seconds(1000 + i));
    Save(2, QuietRecord(2), seconds(1000 + i));
  }
  // The start of the range belongs to it: 1004 to 1009 are the 6 records expected of each device.
  const RunResult list = RunHistory({db_, "--since", "@1004"});
  ASSERT_TRUE(ExitedWith(list, 0)) << list.err;
  std::istringstream lines(list.out);
  std::vector<std::string> words;
  for (std::string word; lines >> word;) {
    words.push_back(word);
  }
  // "device  data id  records  first  last", then per device: id, data id,
  // records, first (date, time), last (date, time)
  ASSERT_EQ(words.size(), 6U + 2 * 7) << list.out;
  EXPECT_EQ(words[6], "1");
  EXPECT_EQ(words[7], "5077");
  EXPECT_EQ(words[8], "6");
  // Each device takes 7 words after the header's 6, so the second one starts at word 13.
  EXPECT_EQ(words[13], "2");

  const RunResult picked = RunHistory({db_, "--device=2", "--since", "@1003", "--until", "@1005",
                                       "--csv", "--fields", "data_id,battery_voltage"});
  ASSERT_TRUE(ExitedWith(picked, 0)) << picked.err;
  std::istringstream csv(picked.out);
  std::vector<std::string> csv_lines;
  for (std::string line; std::getline(csv, line);) {
    csv_lines.push_back(line);
  }
  // The header and the rows at 1003, 1004 and 1005: both ends of the range belong to it.
  ASSERT_EQ(csv_lines.size(), 4U) << picked.out;
  // CSV lines end in "\r\n", of which getline() takes only the "\n".
  EXPECT_EQ(csv_lines[0],
            "device_id,seq,unix_time (s),unix_ms (ms),local_time,data_id,battery_voltage (V)\r");
  for (std::size_t i = 0; i < 3; ++i) {
    // Device 2's row at 1003 is its fourth, so the first line starts with "2,4,1003,1003000,", and
    // the seconds with "000" behind them are the milliseconds.
    const std::string start = "2," + std::to_string(4 + i) + "," + std::to_string(1003 + i) + "," +
                              std::to_string(1003 + i) + "000,";
    EXPECT_EQ(csv_lines[1 + i].rfind(start, 0), 0U) << csv_lines[1 + i];
    EXPECT_NE(csv_lines[1 + i].find(",2,27.5\r"), std::string::npos) << csv_lines[1 + i];
  }
}

// Each: exit status 2, one line on stderr, nothing on stdout.
TEST_F(HistoryCliTest, InputItCannotUseGetsOneLineAndStatusTwo) {
  Save(1, QuietRecord(1), seconds(1000));
  Save(3, QuietRecord(3), seconds(1000));
  const std::string text_file = WriteTempFile("notes.db", std::string(4096, 'x'));
  const std::string empty_sqlite = TempPath("empty.db");
  const std::string fifo = TempPath("input.fifo");
  // Nothing ever opens it for writing, so a plain open for reading would wait without end.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    // The scope closes the database before the command is run on it; the same goes for the next
    // two.
    services::SqliteDatabase db(empty_sqlite, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.Execute("CREATE TABLE t(x)", "create");
  }
  const TempDir directory;
  const std::string other_columns = TempPath("other-columns.db");
  {
    // Has a table of the right name but not its columns, so finding the name is not enough to
    // accept the file.
    services::SqliteDatabase db(other_columns, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.Execute("CREATE TABLE history(x)", "create");
  }
  const std::string damaged = TempPath("damaged.db");
  {
    services::HistoryStore store{services::HistoryOptions{damaged}};
    const std::vector<unsigned char> bytes = Bytes(QuietRecord(1));
    // Enough rows that the middle of the file, where the noise goes, is far from the header and
    // the schema at its start. The file then still opens as a history, and the damage is met only
    // when rows are read.
    for (int i = 0; i < 2000; ++i) {
      store.Save(1, 5077, bytes.data(), bytes.size(), seconds(1000 + i));
    }
  }
  WriteBytes(damaged, WithNoise(ReadBytes(damaged), ReadBytes(damaged).size() / 2, 8192));
  // The messages are parts of the line expected, found anywhere in it. Device 4294967296 is 2^32,
  // one more than a 32-bit unsigned id can hold, and has to be refused rather than wrapped round
  // to 0.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{db_, "--device", "1", "--since", "@2000", "--csv"}, "device 1 has no records between"},
      {{db_, "--since", "@2000"}, "no records between"},
      {{db_, "--device", "9", "--csv"}, "no device 9 in " + db_ + " (it holds 1, 3)"},
      {{db_, "--csv"}, "holds devices 1, 3 in that range: pick one with --device"},
      {{db_, "--device", "1", "--csv", "--fields", "rpm,speed"}, "no field speed in the igntc"},
      {{db_, "--device", "1", "--plot", "out.jpg"}, "--plot wants a file name ending in .png"},
      {{db_, "--fields", "rpmx"}, "no field rpmx in the igntc record"},
      {{db_, "--fields", "rpm"}, "--fields picks what --csv, --json or --plot writes"},
      {{text_file}, text_file + " is not a history database (not an SQLite file)"},
      {{empty_sqlite}, empty_sqlite + " is not a history database (it has no history table)"},
      {{other_columns},
       other_columns + " is not a history database (its history table has columns of its own)"},
      {{directory.path()}, directory.path() + ": not a regular file (a directory)"},
      {{damaged, "--csv"}, damaged + ": the database is damaged (Page "},
      {{TempPath("missing.db")}, "missing.db: No such file or directory"},
      // A FIFO without a writer used to keep open() waiting.
      {{fifo}, fifo + ": not a regular file (a FIFO)"},
      {{db_, "--device", "1", "--alarms", "--limits", fifo},
       "limits file " + fifo + ": cannot read: not a regular"},
      {{db_, "--device", "1", "--alarms", "--settings", fifo},
       "settings file " + fifo + ": cannot read: not a"},
      {{db_, "--since", ""}, "--since wants a time, not ''"},
      {{db_, "--until="}, "--until wants a time, not ''"},
      {{db_, "--since", "tomorrow"}, "'tomorrow' is no time"},
      {{db_, "--since", "@20", "--until", "@10"}, "comes after --until"},
      {{db_, "--csv", "--json"}, "--csv and --json: give one"},
      {{db_, "--colour"}, "unknown option --colour"},
      {{db_, "--device", "0x1"}, "--device wants a device id, a whole number, not '0x1'"},
      {{db_, "--device=-1"}, "--device wants a device id, a whole number, not '-1'"},
      {{db_, "--device", "4294967296"}, "--device wants a device id"},
      {{db_, "--fields", "rpm,,gen_v_l1_n"}, "--fields wants a comma list of field names"},
      {{db_, "--csv=yes"}, "--csv takes no value"},
      {{db_, "--since"}, "--since needs a value"},
      {{db_, "--", "other.db"}, "one history database, not 'other.db' too"},
      {{}, "name the history database"},
  };
  for (const auto& c : cases) {
    const RunResult run = RunHistory(c.args);
    // Many cases start with the same database, so the last argument is what tells them apart in a
    // failure.
    const std::string shown = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_TRUE(ExitedWith(run, 2)) << shown << ": " << run.err;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_EQ(run.err.rfind("igntc-history: ", 0), 0U) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The first line break has to be the last character, which makes it one line. An empty text
    // would pass here, as both sides become npos, but it fails at the prefix above.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    // An error that comes from SQLite must not show the query behind it.
    EXPECT_EQ(run.err.find("SELECT"), std::string::npos) << run.err;
  }
}

// Saves every half second, as devhost at --interval 0.5: each row keeps its
// own time, and an alarm raised and cleared within one second has both.
TEST_F(HistoryCliTest, TimesCarryTheMillisecondsOfTheSave) {
  Igntc_Data_t record = QuietRecord(1);
  for (int i = 0; i < 4; ++i) {
    record.alarm3[13] = i == 1 ? 2 : 0;  // overspeed at .750 only
    // The rows are at .250 and .750 of one second and of the next. The seconds are cut, not
    // rounded: .750 still belongs to 1797600000.
    Save(1, record, milliseconds(1797600000'250 + 500 * i));
  }
  const RunResult rows = RunHistory({db_, "--json", "--fields", "rpm"});
  ASSERT_TRUE(ExitedWith(rows, 0)) << rows.err;
  std::vector<std::string> times;
  for (const Json::Value& row : JsonLines(rows.out)) {
    // Leaves out the date and the blank after it, 11 characters.
    times.push_back(row["unix_time"].asString() + " " + row["unix_ms"].asString() + " " +
                    row["local_time"].asString().substr(11));
  }
  ASSERT_EQ(times.size(), 4U) << rows.out;
  // Ten digits, a blank, thirteen digits and a blank make 25. The time of day behind them depends
  // on the time zone, so only its milliseconds are checked.
  EXPECT_EQ(times[0].substr(0, 25), "1797600000 1797600000250 ");
  EXPECT_EQ(times[1].substr(0, 25), "1797600000 1797600000750 ");
  EXPECT_EQ(times[2].substr(0, 25), "1797600001 1797600001250 ");
  EXPECT_EQ(times[0].substr(times[0].size() - 4), ".250");
  EXPECT_EQ(times[1].substr(times[1].size() - 4), ".750");

  const RunResult alarms = RunHistory({db_, "--alarms", "--json"});
  ASSERT_TRUE(ExitedWith(alarms, 0)) << alarms.err;
  std::vector<std::string> changes;
  for (const Json::Value& t : JsonLines(alarms.out)) {
    // Position 19 is just after the seconds, so only the milliseconds are left.
    changes.push_back(t["change"].asString() + " " + t["unix_ms"].asString() + " " +
                      t["local_time"].asString().substr(19));
  }
  // A clearing has the time of the first row without the alarm, here the third, and not of the
  // last row that had it.
  EXPECT_EQ(changes,
            (std::vector<std::string>{"raised 1797600000750 .750", "cleared 1797600001250 .250"}));
}

// The table as devhost wrote it before milliseconds, from a run of it at
// --interval 0.5 (two rows a second): read, exported, plotted, then written
// on by today's devhost.
TEST_F(HistoryCliTest, FileOfWholeSecondsReadsAndGoesOn) {
  const std::string old = TempPath("whole-seconds.db");
  {
    std::ifstream dump(IGNTC_WHOLE_SECONDS_SQL);
    const std::string sql((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
    services::SqliteDatabase db(old, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Runs the script's statements one after another in a single call, and the scope then closes
    // the file before the command reads it.
    ASSERT_EQ(sqlite3_exec(db.handle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  const auto rows_of = [&old](const std::vector<std::string>& more) {
    std::vector<std::string> args{old, "--json", "--fields", "battery_voltage"};
    args.insert(args.end(), more.begin(), more.end());
    const RunResult run = RunHistory(args);
    // Not an ASSERT, which returns without a value and so does not compile in a lambda that
    // returns rows.
    EXPECT_TRUE(ExitedWith(run, 0)) << run.err;
    std::vector<std::string> rows;
    for (const Json::Value& row : JsonLines(run.out)) {
      rows.push_back(row["seq"].asString() + " " + row["unix_time"].asString() + " " +
                     row["unix_ms"].asString() + " " + row["local_time"].asString().substr(19) +
                     " " + row["battery_voltage"].asString());
    }
    return rows;
  };
  const std::vector<std::string> before = rows_of({});
  ASSERT_EQ(before.size(), 6U);
  // Two rows share the second and both read as .000, so only seq tells them apart.
  EXPECT_EQ(before[0], "1 1797651522 1797651522000 .000 27.5");
  EXPECT_EQ(before[1], "2 1797651522 1797651522000 .000 27.5");
  const RunResult csv = RunHistory({old, "--csv"});
  EXPECT_TRUE(ExitedWith(csv, 0)) << csv.err;
  EXPECT_EQ(csv.out.rfind("device_id,seq,unix_time (s),unix_ms (ms),local_time,", 0), 0U);
  EXPECT_TRUE(ExitedWith(RunHistory({old, "--alarms"}), 0));
  const RunResult plot = RunHistory({old, "--plot", TempPath("whole-seconds.svg")});
  EXPECT_TRUE(ExitedWith(plot, 0)) << plot.err;
  // Rows at the same time must not bring a warning to the user either.
  EXPECT_EQ(plot.err, "");

  {
    services::HistoryStore store{services::HistoryOptions{old}};
    const std::vector<unsigned char> bytes = Bytes(QuietRecord(1));
    // The store opens the table as it is and numbers on from the six rows there; this row's
    // milliseconds have to be kept beside those of whole seconds.
    store.Save(1, 5077, bytes.data(), bytes.size(), milliseconds(1797651525'500));
  }
  std::vector<std::string> after = rows_of({});
  ASSERT_EQ(after.size(), 7U);
  EXPECT_EQ(after.back(), "7 1797651525 1797651525500 .500 27.5");
  // Without the new row the six old ones have to read exactly as before, whatever opening the
  // store did to the table.
  after.pop_back();
  EXPECT_EQ(after, before);
}

// --until 15:30 is on the date --since gives; without one, today.
TEST_F(HistoryCliTest, UntilATimeOfDayTakesTheDateOfSince) {
  for (const std::int64_t at : {1797602400, 1797607800, 1797609600}) {  // 14:00, 15:30, 16:00 UTC
    Save(1, QuietRecord(1), seconds(at));
  }
  // Times on the command line are local, so the zone is fixed, for the child process only.
  std::vector<std::string> command{"env", "TZ=UTC"};
  for (const std::string& part :
       HistoryCommand({db_, "--csv", "--since", "2026-12-18 14:00", "--until", "15:30"})) {
    command.push_back(part);
  }
  const RunResult run = RunToEnd(command);
  ASSERT_TRUE(ExitedWith(run, 0)) << run.err;
  // The header and the rows of 14:00 and 15:30; the one at 16:00 is past the end. An end on
  // another date than that of --since would not give these two rows.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
  EXPECT_NE(run.out.find(",1797607800,"), std::string::npos) << run.out;
}

// gnuplot stands in: a script on PATH that answers as gnuplot would.
RunResult PlotWithGnuplot(const std::string& db, const std::string& gnuplot) {
  const TempDir bin;
  const std::string script = bin.File("gnuplot");
  WriteBytes(script, "#!/bin/sh\n" + gnuplot);
  // Without the right to execute, the search along PATH would pass the script by.
  chmod(script.c_str(), 0755);
  std::vector<std::string> command{"env", "PATH=" + bin.path() + ":" + std::getenv("PATH")};
  for (const std::string& part : HistoryCommand({db, "--plot", TempPath("fake.png")})) {
    command.push_back(part);
  }
  return RunToEnd(command);
}

// Its own text is not shown raw: its warnings on a plot drawn are not
// shown, a failure is one line of ours with its last line behind it.
TEST_F(HistoryCliTest, GnuplotsOwnTextIsNotShownRaw) {
  for (int t = 0; t < 10; ++t) {
    Save(1, QuietRecord(1), seconds(1797600000 + t));
  }
  // Draws with success: a warning on stderr, and on stdout the first four bytes of a PNG, of which
  // \211 is 0x89 in octal.
  const RunResult warned = PlotWithGnuplot(
      db_, "echo 'Warning: empty y range [0:0], adjusting to [-1:1]' >&2\nprintf '\\211PNG'\n");
  EXPECT_TRUE(ExitedWith(warned, 0)) << warned.err;
  EXPECT_EQ(warned.err, "");

  // Copies the shape of gnuplot's errors: the script's line, a caret, the message and an empty
  // line. The last line that has text is the one to be shown, so the empty one must be passed
  // over.
  const RunResult failed = PlotWithGnuplot(db_,
                                           "echo '         plot x' >&2\n"
                                           "echo '              ^' >&2\n"
                                           "echo '\"plot.gp\" line 40: undefined variable: x' >&2\n"
                                           "echo >&2\nexit 1\n");
  // A failed drawing ends with 1, unlike input that cannot be used, which ends with 2.
  EXPECT_TRUE(ExitedWith(failed, 1));
  EXPECT_EQ(failed.err,
            "igntc-history: gnuplot failed drawing the plot\n"
            "igntc-history: gnuplot said: \"plot.gp\" line 40: undefined variable: x\n");
  EXPECT_EQ(failed.out, "");
}

TEST_F(HistoryCliTest, AlarmsOfTheStoredRoundsComeWithBothTexts) {
  Igntc_Data_t record = QuietRecord(1);
  Save(1, record, seconds(1000));
  record.alarm3[13] = 2;    // overspeed
  record.engine_state = 7;  // running
  Save(1, record, seconds(1001));
  // The same as the row before, so it must bring no change; the list below goes from 2 to 4.
  Save(1, record, seconds(1002));
  record.alarm3[13] = 0;
  Save(1, record, seconds(1003));

  const RunResult all = RunHistory({db_, "--alarms", "--json"});
  ASSERT_TRUE(ExitedWith(all, 0)) << all.err;
  std::vector<std::string> seen;
  for (const Json::Value& t : JsonLines(all.out)) {
    seen.push_back(std::to_string(t["seq"].asInt()) + " " + t["change"].asString() + " " +
                   t["kind"].asString() + " " + t["id"].asString() + " " + t["label"].asString() +
                   " " + t["description"].asString());
  }
  // Two changes in one row come as two lines, the status before the alarm. The engine runs on in
  // row 4, so only the alarm is cleared there.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "2 raised status igntc_0 Engine started 油机启动",
                      "2 raised alarm igntc_alarm3_13_low_1 Overspeed 超速",
                      "4 cleared alarm igntc_alarm3_13_low_1 Overspeed 超速",
                  }));

  // A range that starts while the alarm is raised still knows it was.
  const RunResult late = RunHistory({db_, "--alarms", "--json", "--since", "@1002"});
  ASSERT_TRUE(ExitedWith(late, 0)) << late.err;
  const std::vector<Json::Value> later = JsonLines(late.out);
  // Row 3, the first in the range, already has the alarm and the running engine. Neither counts as
  // raised there, which leaves the clearing in row 4.
  ASSERT_EQ(later.size(), 1U) << late.out;
  EXPECT_EQ(later[0]["change"].asString(), "cleared");
}

TEST_F(HistoryCliTest, BatteryOutsideTheGivenLimitsIsAnAlarm) {
  Igntc_Data_t record = QuietRecord(1);
  Save(1, record, seconds(1000));
  // Stored in tenths of a volt, so 200 is 20.0 V and below the lower limit of 22.0.
  record.battery_voltage = 200;  // 20.0 V
  Save(1, record, seconds(1001));
  const std::string limits =
      WriteTempFile("limits.json", R"({"IGNTC_battery": {"low": 22.0, "high": 30.0}})");
  const RunResult run = RunHistory({db_, "--alarms", "--csv", "--limits", limits});
  ASSERT_TRUE(ExitedWith(run, 0)) << run.err;
  EXPECT_NE(run.out.find("1001,1001000,2,raised,alarm,IGNTC_battery,Battery voltage,电池电压"),
            std::string::npos)
      << run.out;
  // The same rows without --limits give no battery alarm, as no range is assumed.
  const RunResult none = RunHistory({db_, "--alarms", "--csv"});
  EXPECT_EQ(none.out.find("IGNTC_battery"), std::string::npos) << none.out;
}

TEST_F(HistoryCliTest, PlotsPngAndSvgWithUnitsAndShadedAlarms) {
  Igntc_Data_t record = QuietRecord(1);
  // Two minutes, one row a second: the engine runs from second 10, the current flows from 30, and
  // the overspeed alarm stands from 40 to 59. Each of these changes inside the plot, so there are
  // steps and a shaded stretch to draw.
  for (int t = 0; t < 120; ++t) {
    record.engine_state = t >= 10 ? 7 : 1;
    record.rpm = static_cast<std::int16_t>(t >= 10 ? 1500 : 0);
    record.gen_v_l1_n = static_cast<std::uint16_t>(t >= 10 ? 230 : 0);
    record.gen_a_l1 = static_cast<std::uint16_t>(t >= 30 ? 120 : 0);
    record.alarm3[13] = t >= 40 && t < 60 ? 2 : 0;
    Save(1, record, seconds(1797600000 + t));
  }
  const std::string png = TempPath("day.png");
  const RunResult drawn = RunHistory({db_, "--plot", png});
  ASSERT_TRUE(ExitedWith(drawn, 0)) << drawn.err;
  std::ifstream png_file(png, std::ios::binary);
  // The eight bytes that a PNG file starts with. Their line breaks of both kinds are why the file
  // is read as binary.
  std::string magic(8, '\0');
  png_file.read(magic.data(), 8);
  EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n");

  const std::string svg = TempPath("day.svg");
  ASSERT_TRUE(ExitedWith(RunHistory({db_, "--plot", svg}), 0));
  std::ifstream svg_file(svg);
  const std::string text((std::istreambuf_iterator<char>(svg_file)),
                         std::istreambuf_iterator<char>());
  // Texts between ">" and "<" have to be a whole element of the SVG: ">V<" is the axis's unit and
  // no letter inside a title. Engine states 1 and 7 have to appear as words.
  for (const char* part :
       {"Generator voltage L1-N (gen_v_l1_n)", "Generator current L1", "Engine speed",
        "battery (battery_voltage)", ">V<", ">A<", ">rpm<", "engine (engine_state)", ">running<",
        ">stopped<", "local time, 2026-12-18", ">Overspeed<", "rgb(228,  26,  28)"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

// Over days a tic shows the date above the time, on two lines.
TEST_F(HistoryCliTest, PlotOfDaysPutsTheDateAboveTheTime) {
  const Igntc_Data_t record = QuietRecord(1);
  for (int day = 0; day < 4; ++day) {
    // A day has 86400 seconds, so the four rows span three days and midnights fall within the
    // plot.
    Save(1, record, seconds(1797600000 + day * 86400));
  }
  const std::string svg = TempPath("days.svg");
  const RunResult drawn = RunHistory({db_, "--plot", svg});
  ASSERT_TRUE(ExitedWith(drawn, 0)) << drawn.err;
  std::ifstream svg_file(svg);
  const std::string text((std::istreambuf_iterator<char>(svg_file)),
                         std::istreambuf_iterator<char>());
  // Looks for a backslash and an "n" as two characters, which would mean that the label's line
  // break was not carried out.
  EXPECT_EQ(text.find("\\n"), std::string::npos) << "a line break drawn as its escape";
  // Date and time are separate elements, as each is on a line of its own.
  EXPECT_NE(text.find(">12-20<"), std::string::npos);
  EXPECT_NE(text.find(">00:00<"), std::string::npos);
}

// The file name went into gnuplot's script: a quote broke it and a line
// break let it run commands. The plot is written where the name says, in a
// directory that holds nothing else afterwards.
TEST_F(HistoryCliTest, PlotFileNameIsOnlyAName) {
  for (int t = 0; t < 10; ++t) {
    Save(1, QuietRecord(1), seconds(1797600000 + t));
  }
  // A quote alone, and a name whose middle line would be a command if it reached the script as
  // text. Both are valid file names.
  for (const std::string name : {"it's.png", "p\nsystem \"touch PWNED\"\n.png"}) {
    SCOPED_TRACE(name);
    const TempDir dir;
    // The name is relative, so the command is started inside the directory and whatever it leaves
    // there is seen.
    std::vector<std::string> command{"env", "-C", dir.path()};
    for (const std::string& part : HistoryCommand({db_, "--plot", name})) {
      command.push_back(part);
    }
    const RunResult run = RunToEnd(command);
    EXPECT_TRUE(ExitedWith(run, 0)) << run.err;
    // The whole listing is compared: a script left behind or a file named PWNED would be a second
    // entry.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{name});
    EXPECT_EQ(ReadBytes(dir.File(name)).substr(0, 8), "\x89PNG\r\n\x1a\n");
  }
}

// The command as a user who cannot pass file permissions: "nobody" when the
// tests run as root, whom no directory's mode stops.
std::vector<std::string> Unprivileged(const std::vector<std::string>& args) {
  std::vector<std::string> command = HistoryCommand(args);
  if (geteuid() == 0) {
    // Clears the further groups as well, since one of them could still give the right to write.
    // The ids are numbers, so no user of that name has to exist.
    command.insert(command.begin(),
                   {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  return command;
}

// A stopped devhost's file could not be read without the right to write its
// directory (SQLite makes the log's index beside the file), as on read-only
// media or as another user. While a log is there it is read with it: the
// rows of a devhost still writing are seen.
TEST_F(HistoryCliTest, ReadsAFileInADirectoryItCannotWrite) {
  const TempDir dir;
  // The name has a quote, a blank, "#", "?" and "%". In a URI the last three have meanings of
  // their own, so a name put into one without escapes would point to another file.
  const std::string db = dir.File("it's #1?%.db");  // each a URI's own
  {
    // The scope closes this store, so the rows are in the file itself and no log is beside it when
    // the directory is closed to writing.
    services::HistoryStore stopped{services::HistoryOptions{db}};
    const std::vector<unsigned char> bytes = Bytes(QuietRecord(1));
    for (int i = 0; i < 3; ++i) {
      stopped.Save(1, 5077, bytes.data(), bytes.size(), seconds(1000 + i));
    }
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const RunResult stopped = RunToEnd(Unprivileged({db, "--json"}));
  EXPECT_TRUE(ExitedWith(stopped, 0)) << stopped.err;
  EXPECT_EQ(JsonLines(stopped.out).size(), 3U) << stopped.out;
  // Reading must leave nothing beside the file, neither a log nor its index.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"it's #1?%.db"});

  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // the writer's, to make its log
  // Stays open to the end of the test, so its log is still there when the command reads.
  services::HistoryStore running{services::HistoryOptions{db}};
  const std::vector<unsigned char> bytes = Bytes(QuietRecord(2));
  running.Save(2, 5077, bytes.data(), bytes.size(), seconds(2000));
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const RunResult live = RunToEnd(Unprivileged({db, "--json", "--device", "2"}));
  EXPECT_TRUE(ExitedWith(live, 0)) << live.err;
  // The single row just saved, which shows that the log was read and not only the file.
  EXPECT_EQ(JsonLines(live.out).size(), 1U) << live.out;
  // Writing is allowed again before the store and the directory go out of scope, since removing
  // files from a directory needs the right to write it.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
}

}  // namespace
