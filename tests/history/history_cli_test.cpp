// igntc-history on databases written here by the host's own history store.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "history_fixture.h"
#include "history_store.h"
#include "sim_harness.h"

namespace {

class HistoryCliTest : public testing::Test {
 protected:
  void Save(unsigned device, const Igntc_Data_t& record, std::int64_t unix_time) {
    const std::vector<unsigned char> bytes = Bytes(record);
    store_.Save(device, 5077, bytes.data(), bytes.size(), unix_time);
  }

  std::string db_ = TempPath("history.db");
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

double ByHand(const std::vector<unsigned char>& bytes, const Json::Value& field,
              std::size_t index) {
  const std::string type = field["type"].asString();
  const std::size_t at = field["offset"].asUInt() + index * (type == "u32" ? 4 : 2);
  const auto byte = [&bytes](std::size_t i) { return static_cast<std::uint32_t>(bytes[i]); };
  const std::uint32_t low = byte(at) | (byte(at + 1) << 8U);
  double stored = low;
  if (type == "s16") {
    stored = low >= 0x8000 ? static_cast<double>(low) - 65536.0 : low;
  } else if (type == "u32") {
    stored = low + 65536.0 * (byte(at + 2) | (byte(at + 3) << 8U));
  }
  return stored * (field.isMember("scale") ? field["scale"].asDouble() : 1.0);
}

TEST_F(HistoryCliTest, EveryFieldOfAKnownRecordDecodesAsTheLayoutSays) {
  Igntc_Data_t record;
  auto* raw = reinterpret_cast<unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof record; ++i) {
    raw[i] = static_cast<unsigned char>(i * 37 + 11);  // every byte value, high bits too
  }
  record.data_id = 4000000000U;
  record.battery_voltage = 281;  // 28.1 V
  record.rpm = -1234;
  record.reg_263 = -32768;
  record.gen_v_l1_n = 230;
  record.alarm3[13] = 2;
  Save(7, record, 1797600605);
  const std::vector<unsigned char> bytes = Bytes(record);

  const RunResult run = RunHistory({db_, "--json"});
  ASSERT_TRUE(ExitedWith(run, 0)) << run.err;
  const std::vector<Json::Value> rows = JsonLines(run.out);
  ASSERT_EQ(rows.size(), 1U) << run.out;
  const Json::Value& row = rows[0];
  EXPECT_EQ(row["device_id"].asUInt(), 7U);
  EXPECT_EQ(row["seq"].asInt(), 1);
  EXPECT_EQ(row["unix_time"].asInt64(), 1797600605);
  EXPECT_EQ(row["battery_voltage"].asDouble(), 28.1);
  EXPECT_EQ(row["rpm"].asInt(), -1234);
  EXPECT_EQ(row["reg_263"].asInt(), -32768);
  EXPECT_EQ(row["data_id"].asUInt64(), 4000000000U);
  EXPECT_EQ(row["gen_v_l1_n"].asInt(), 230);
  EXPECT_EQ(row["alarm3_13"].asInt(), 2);

  std::size_t numbers = 0;
  for (const Json::Value& field : ShippedRecordLayout()) {
    if (field["type"].asString() == "ttime") {
      continue;
    }
    const std::size_t count = field.isMember("count") ? field["count"].asUInt() : 1;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name =
          field["name"].asString() + (count > 1 ? "_" + std::to_string(i) : "");
      ASSERT_TRUE(row.isMember(name)) << name;
      EXPECT_NEAR(row[name].asDouble(), ByHand(bytes, field, i), 1e-9) << name;
      ++numbers;
    }
  }
  // The record's own time stamp: year (2 bytes), month, day, hour, minute, second.
  char stamp[80];
  const unsigned char* at = bytes.data() + offsetof(Igntc_Data_t, time_stamp);
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", at[0] | (at[1] << 8U), at[2],
                at[3], at[4], at[5], at[6]);
  EXPECT_EQ(row["time_stamp"].asString(), stamp);
  EXPECT_EQ(row.size(), numbers + 5);  // device_id, seq, unix_time, local_time, time_stamp
}

TEST_F(HistoryCliTest, ListsDevicesAndPicksByDeviceAndTime) {
  for (int i = 0; i < 10; ++i) {
    Save(1, QuietRecord(1), 1000 + i);
    Save(2, QuietRecord(2), 1000 + i);
  }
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
  EXPECT_EQ(words[13], "2");

  const RunResult picked = RunHistory({db_, "--device=2", "--since", "@1003", "--until", "@1005",
                                       "--csv", "--fields", "data_id,battery_voltage"});
  ASSERT_TRUE(ExitedWith(picked, 0)) << picked.err;
  std::istringstream csv(picked.out);
  std::vector<std::string> csv_lines;
  for (std::string line; std::getline(csv, line);) {
    csv_lines.push_back(line);
  }
  ASSERT_EQ(csv_lines.size(), 4U) << picked.out;
  EXPECT_EQ(csv_lines[0], "device_id,seq,unix_time (s),local_time,data_id,battery_voltage (V)\r");
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string start = "2," + std::to_string(4 + i) + "," + std::to_string(1003 + i) + ",";
    EXPECT_EQ(csv_lines[1 + i].rfind(start, 0), 0U) << csv_lines[1 + i];
    EXPECT_NE(csv_lines[1 + i].find(",2,27.5\r"), std::string::npos) << csv_lines[1 + i];
  }
}

// Each: exit status 2, one line on stderr, nothing on stdout.
TEST_F(HistoryCliTest, InputItCannotUseGetsOneLineAndStatusTwo) {
  Save(1, QuietRecord(1), 1000);
  Save(3, QuietRecord(3), 1000);
  const std::string text_file = WriteTempFile("notes.db", std::string(4096, 'x'));
  const std::string empty_sqlite = TempPath("empty.db");
  const std::string fifo = TempPath("input.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    services::SqliteDatabase db(empty_sqlite, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.Execute("CREATE TABLE t(x)", "create");
  }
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
      {{text_file}, "file is not a database"},
      {{empty_sqlite}, empty_sqlite + " is not a history database"},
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
    const std::string shown = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_TRUE(ExitedWith(run, 2)) << shown << ": " << run.err;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_EQ(run.err.rfind("igntc-history: ", 0), 0U) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

TEST_F(HistoryCliTest, AlarmsOfTheStoredRoundsComeWithBothTexts) {
  Igntc_Data_t record = QuietRecord(1);
  Save(1, record, 1000);
  record.alarm3[13] = 2;    // overspeed
  record.engine_state = 7;  // running
  Save(1, record, 1001);
  Save(1, record, 1002);
  record.alarm3[13] = 0;
  Save(1, record, 1003);

  const RunResult all = RunHistory({db_, "--alarms", "--json"});
  ASSERT_TRUE(ExitedWith(all, 0)) << all.err;
  std::vector<std::string> seen;
  for (const Json::Value& t : JsonLines(all.out)) {
    seen.push_back(std::to_string(t["seq"].asInt()) + " " + t["change"].asString() + " " +
                   t["kind"].asString() + " " + t["id"].asString() + " " + t["label"].asString() +
                   " " + t["description"].asString());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "2 raised status igntc_0 Engine started 油机启动",
                      "2 raised alarm igntc_alarm3_13_low_1 Overspeed 超速",
                      "4 cleared alarm igntc_alarm3_13_low_1 Overspeed 超速",
                  }));

  // A range that starts while the alarm is raised still knows it was.
  const RunResult late = RunHistory({db_, "--alarms", "--json", "--since", "@1002"});
  ASSERT_TRUE(ExitedWith(late, 0)) << late.err;
  const std::vector<Json::Value> later = JsonLines(late.out);
  ASSERT_EQ(later.size(), 1U) << late.out;
  EXPECT_EQ(later[0]["change"].asString(), "cleared");
}

TEST_F(HistoryCliTest, BatteryOutsideTheGivenLimitsIsAnAlarm) {
  Igntc_Data_t record = QuietRecord(1);
  Save(1, record, 1000);
  record.battery_voltage = 200;  // 20.0 V
  Save(1, record, 1001);
  const std::string limits =
      WriteTempFile("limits.json", R"({"IGNTC_battery": {"low": 22.0, "high": 30.0}})");
  const RunResult run = RunHistory({db_, "--alarms", "--csv", "--limits", limits});
  ASSERT_TRUE(ExitedWith(run, 0)) << run.err;
  EXPECT_NE(run.out.find("1001,2,raised,alarm,IGNTC_battery,Battery voltage,电池电压"),
            std::string::npos)
      << run.out;
  const RunResult none = RunHistory({db_, "--alarms", "--csv"});
  EXPECT_EQ(none.out.find("IGNTC_battery"), std::string::npos) << none.out;
}

TEST_F(HistoryCliTest, PlotsPngAndSvgWithUnitsAndShadedAlarms) {
  Igntc_Data_t record = QuietRecord(1);
  for (int t = 0; t < 120; ++t) {
    record.engine_state = t >= 10 ? 7 : 1;
    record.rpm = static_cast<std::int16_t>(t >= 10 ? 1500 : 0);
    record.gen_v_l1_n = static_cast<std::uint16_t>(t >= 10 ? 230 : 0);
    record.gen_a_l1 = static_cast<std::uint16_t>(t >= 30 ? 120 : 0);
    record.alarm3[13] = t >= 40 && t < 60 ? 2 : 0;
    Save(1, record, 1797600000 + t);
  }
  const std::string png = TempPath("day.png");
  const RunResult drawn = RunHistory({db_, "--plot", png});
  ASSERT_TRUE(ExitedWith(drawn, 0)) << drawn.err;
  std::ifstream png_file(png, std::ios::binary);
  std::string magic(8, '\0');
  png_file.read(magic.data(), 8);
  EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n");

  const std::string svg = TempPath("day.svg");
  ASSERT_TRUE(ExitedWith(RunHistory({db_, "--plot", svg}), 0));
  std::ifstream svg_file(svg);
  const std::string text((std::istreambuf_iterator<char>(svg_file)),
                         std::istreambuf_iterator<char>());
  for (const char* part : {"Generator voltage L1-N (gen_v_l1_n)", "Generator current L1",
                           "Engine speed", "battery (battery_voltage)", ">V<", ">A<", ">rpm<",
                           "local time, 2026-12-18", "alarm raised", "rgb(246, 195, 195)"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

}  // namespace
