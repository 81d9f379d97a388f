// Writes a day of history for one device, a record a second, the way devhost
// stores it (raw record and named columns), for timing igntc-history:
//   history_day DB [ROWS]   (default 86400, from 2026-12-18 00:00 local; every row is kept)
// The generator starts at 01:00 and stops at 23:00, takes load in steps and
// raises overspeed for a minute every two hours.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "bench_devices.h"
#include "profile/profile_reader.h"

namespace {

Igntc_Data_t RecordAt(long second) {
  Igntc_Data_t record = RunningRecord(1);
  const bool running = second >= 3600 && second < 23 * 3600;
  const auto wobble = [second](int size, int period) {
    return static_cast<int>(
        std::lround(size * std::sin(2 * M_PI * static_cast<double>(second) / period)));
  };
  record.engine_state = running ? 7 : 1;
  record.battery_voltage = static_cast<std::uint16_t>(running ? 281 + wobble(2, 600) : 272);
  record.rpm = static_cast<std::int16_t>(running ? 1500 + wobble(6, 97) : 0);
  const int volts = running ? 230 : 0;
  record.gen_v_l1_n = static_cast<std::uint16_t>(volts + (running ? wobble(2, 300) : 0));
  record.gen_v_l2_n = static_cast<std::uint16_t>(volts + (running ? 1 : 0));
  record.gen_v_l3_n = static_cast<std::uint16_t>(volts - (running ? 1 : 0));
  record.gen_v_l1_l2 = static_cast<std::uint16_t>(running ? 399 : 0);
  record.gen_v_l2_l3 = static_cast<std::uint16_t>(running ? 401 : 0);
  record.gen_v_l3_l1 = static_cast<std::uint16_t>(running ? 400 : 0);
  const int load = running ? 40 * static_cast<int>(((second - 3600) / 7200) % 5) : 0;
  record.gen_a_l1 = static_cast<std::uint16_t>(load);
  record.gen_a_l2 = static_cast<std::uint16_t>(load > 0 ? load - 2 : 0);
  record.gen_a_l3 = static_cast<std::uint16_t>(load > 0 ? load + 1 : 0);
  record.alarm3[13] = running && second % 7200 < 60 ? 2 : 0;  // overspeed
  return record;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: history_day DB [ROWS]\n";
    return 2;
  }
  const long rows = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 86400;
  std::tm midnight{};
  midnight.tm_year = 2026 - 1900;
  midnight.tm_mon = 11;
  midnight.tm_mday = 18;
  midnight.tm_isdst = -1;
  const std::int64_t start = std::mktime(&midnight);
  services::HistoryOptions options{argv[1]};
  options.keep_rows = std::max<std::int64_t>(options.keep_rows, rows);  // keep them all
  services::HistoryStore store(options);
  const profile::DeviceProfile igntc =
      profile::LoadProfile(profile::ProfilePathBeside(IGNTC_PLUGIN_PATH, "igntc"));
  store.Describe(igntc);
  for (long second = 0; second < rows; ++second) {
    const Igntc_Data_t record = RecordAt(second);
    store.Save(1, 5077, RecordBytes(record), sizeof record, std::chrono::seconds(start + second));
  }
  return 0;
}
