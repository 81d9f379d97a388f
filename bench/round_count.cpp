// Runs N round completions for an instruction count under callgrind:
//   round_count noop|runner N
// The difference between two counts, divided by the difference in N, is the
// cost of one round without start-up. Diagnostic lines go to standard output.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "bench_devices.h"

namespace {

void RunRounds(IGNTC& device, unsigned long rounds) {
  const Igntc_Data_t record = RunningRecord(1);
  for (unsigned long k = 0; k < rounds; ++k) {
    device.LoadFromCache(RecordBytes(record), static_cast<int>(sizeof record));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string host = argc == 3 ? argv[1] : "";
  const unsigned long rounds = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 0;
  if ((host != "noop" && host != "runner") || rounds == 0) {
    std::cerr << "usage: round_count noop|runner ROUNDS\n";
    return 2;
  }
  if (host == "noop") {
    NoopHostDevice device(1);
    RunRounds(device.Device(), rounds);
  } else {
    RunnerHostDevice device(1, "");
    RunRounds(device.Device(), rounds);
  }
  return 0;
}
