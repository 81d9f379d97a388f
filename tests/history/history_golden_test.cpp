// igntc-history's records and alarms, byte for byte as the golden files hold
// them: numbers of every size and scale, the record's own time stamp, and
// local times with milliseconds across a change of the zone's offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "history_fixture.h"
#include "services/history_store.h"
#include "temp_dir.h"

namespace {

using std::chrono::milliseconds;

// An offset in seconds, not whole minutes, and summer time that starts at
// 02:17:30 local on 2026-03-29 (01:57:58 UTC), in the middle of a minute.
constexpr char kZone[] = "TZ=ODD-0:19:32SUM,M3.5.0/2:17:30,M10.5.0/3";
constexpr std::int64_t kSummerStarts = 1774749478'000;
constexpr std::int64_t kSummerEnds = 1792892428'000;  // 03:00 summer time, 2026-10-25

// The times of the golden records: across both changes, 700 ms apart, then a
// minute's last and first millisecond, a step back, and the last of 2037
// (UTC): far ahead, yet within a 32-bit time_t, as on the armhf controller.
std::vector<milliseconds> GoldenTimes() {
  std::vector<milliseconds> times;
  for (const std::int64_t change : {kSummerStarts, kSummerEnds}) {
    for (int i = 0; i < 24; ++i) {
      times.emplace_back(change - 8'050 + 700 * i);
    }
  }
  for (const std::int64_t at :
       {1797600659'999LL, 1797600660'000LL, 1797600000'001LL, 2145916799'999LL}) {
    times.emplace_back(at);
  }
  return times;
}

// Every byte from a fixed generator but the alarm words, of which two are
// drawn (the timeline stays short); now and then a quiet record, so that
// alarms clear as well as rise.
Igntc_Data_t GoldenRecord(std::uint32_t& state, std::size_t index) {
  Igntc_Data_t record = QuietRecord(1);
  if (index % 5 == 4) {
    return record;
  }
  auto* raw = reinterpret_cast<unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof record; ++i) {
    state = state * 1664525U + 1013904223U;
    raw[i] = static_cast<unsigned char>(state >> 24U);
  }
  const std::uint16_t drawn[] = {record.alarm1[0], record.alarm3[13]};
  const auto quiet = [](auto& words) { std::fill(std::begin(words), std::end(words), 0); };
  quiet(record.alarm1);
  quiet(record.alarm2);
  quiet(record.alarm3);
  quiet(record.alarm4);
  quiet(record.alarm5);
  record.alarm1[0] = drawn[0];
  record.alarm3[13] = drawn[1];
  return record;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The first line where the texts part, both ways; empty when they are the same.
std::string FirstDifference(const std::string& written, const std::string& golden) {
  if (written == golden) {
    return "";
  }
  const auto at = std::mismatch(written.begin(), written.end(), golden.begin(), golden.end()).first;
  const std::size_t start = written.rfind('\n', static_cast<std::size_t>(at - written.begin()));
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  const auto line = [from](const std::string& text) {
    return text.substr(from, text.find('\n', from) - from);
  };
  return "line " +
         std::to_string(std::count(written.begin(),
                                   written.begin() + static_cast<std::ptrdiff_t>(from), '\n') +
                        1) +
         "\nwritten: " + line(written) + "\ngolden:  " + line(golden);
}

TEST(HistoryGolden, RecordsAndAlarmsAreWrittenAsTheGoldenFilesHoldThem) {
  const std::string db = TempPath("golden.db");
  {
    services::HistoryStore store{services::HistoryOptions{db}};
    std::uint32_t state = 1;
    const std::vector<milliseconds> times = GoldenTimes();
    for (std::size_t i = 0; i < times.size(); ++i) {
      const std::vector<unsigned char> bytes = Bytes(GoldenRecord(state, i));
      store.Save(1, 5077, bytes.data(), bytes.size(), times[i]);
    }
  }
  const char* root = std::getenv("IGNTC_SOURCE_DIR");
  const std::string data = std::string(root != nullptr ? root : ".") + "/tests/history/data/";
  const struct {
    std::vector<std::string> args;
    const char* golden;
  } cases[] = {
      {{"--csv"}, "golden_records.csv"},
      {{"--json"}, "golden_records.jsonl"},
      {{"--alarms"}, "golden_alarms.txt"},
      {{"--alarms", "--csv"}, "golden_alarms.csv"},
      {{"--alarms", "--json"}, "golden_alarms.jsonl"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{db};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> command{"env", kZone};
    for (const std::string& part : HistoryCommand(args)) {
      command.push_back(part);
    }
    const RunResult run = RunToEnd(command);
    ASSERT_TRUE(ExitedWith(run, 0)) << c.golden << ": " << run.err;
    const std::string golden = ReadBytes(data + c.golden);
    ASSERT_FALSE(golden.empty()) << data + c.golden;
    EXPECT_EQ(FirstDifference(run.out, golden), "") << c.golden;
  }
}

}  // namespace
