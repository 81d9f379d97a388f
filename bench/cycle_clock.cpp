// Times the rounds of a devhost run from its JSON-lines events on standard input:
//   devhost ... --events - --event-kinds publish | cycle_clock WARMUP
// Each publish event is stamped on arrival; prints the mean time in
// milliseconds between publishes after the first WARMUP, and how many it saw.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: cycle_clock WARMUP < events\n";
    return 2;
  }
  const std::size_t warmup = std::strtoul(argv[1], nullptr, 10);
  std::vector<std::chrono::steady_clock::time_point> stamps;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find("\"event\":\"publish\"") != std::string::npos) {
      stamps.push_back(std::chrono::steady_clock::now());
    }
  }
  if (stamps.size() < warmup + 2) {
    std::cerr << "cycle_clock: only " << stamps.size() << " publish events\n";
    return 1;
  }
  const std::chrono::duration<double, std::milli> span = stamps.back() - stamps[warmup];
  const std::size_t cycles = stamps.size() - warmup - 1;
  std::printf("%.2f %zu\n", span.count() / static_cast<double>(cycles), cycles);
  return 0;
}
