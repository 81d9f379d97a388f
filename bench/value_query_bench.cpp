// IGNTC::Get_Value over the ten analog names, as the runner reads them each round.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "analog_values.h"
#include "bench_devices.h"

namespace {

void BM_GetValue(benchmark::State& state) {
  NoopHostDevice host(1);
  const Igntc_Data_t record = RunningRecord(1);
  // A completed round stamps the record; values older than a minute are refused.
  host.Device().LoadFromCache(RecordBytes(record), static_cast<int>(sizeof record));
  std::vector<std::string> names;
  for (const AnalogValue& value : kAnalogValues) {
    names.emplace_back(value.name);
  }
  const IGNTC& device = host.Device();
  for (auto _ : state) {
    for (const std::string& name : names) {
      benchmark::DoNotOptimize(device.Get_Value(0, name));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_GetValue);

}  // namespace
