// Round completions: the plug-in's whole per-round work from one cached record.
#include <benchmark/benchmark.h>

#include <iostream>
#include <string>

#include "bench_devices.h"

namespace {

constexpr unsigned kDeviceId = 1;

void RunRounds(benchmark::State& state, IGNTC& device) {
  const Igntc_Data_t record = RunningRecord(kDeviceId);
  for (auto _ : state) {
    if (!device.LoadFromCache(RecordBytes(record), static_cast<int>(sizeof record))) {
      state.SkipWithError("the device refused the record");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Round_NoopHost(benchmark::State& state) {
  NoopHostDevice host(kDeviceId);
  RunRounds(state, host.Device());
}
BENCHMARK(BM_Round_NoopHost);

void BM_Round_RunnerServices_NoHistory(benchmark::State& state) {
  RunnerHostDevice host(kDeviceId, "");
  RunRounds(state, host.Device());
}
BENCHMARK(BM_Round_RunnerServices_NoHistory);

// The raw record alone, as history stored it before its named columns.
void BM_Round_RunnerServices_SqliteHistoryRawOnly(benchmark::State& state) {
  const TempHistoryFile history;
  RunnerHostDevice host(kDeviceId, history.Path(), StoredBy::kRawOnly);
  RunRounds(state, host.Device());
}
BENCHMARK(BM_Round_RunnerServices_SqliteHistoryRawOnly);

void BM_Round_RunnerServices_SqliteHistory(benchmark::State& state) {
  const TempHistoryFile history;
  RunnerHostDevice host(kDeviceId, history.Path(), StoredBy::kRawAndName);
  RunRounds(state, host.Device());
}
BENCHMARK(BM_Round_RunnerServices_SqliteHistory);

// The diagnostic line every round writes, alone, to the same std::cout.
void BM_RvSizeLine(benchmark::State& state) {
  for (auto _ : state) {
    std::cout << "rvSize is " << 0 << std::endl;
  }
}
BENCHMARK(BM_RvSizeLine);

}  // namespace
