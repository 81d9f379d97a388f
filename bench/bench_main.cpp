// Runs the benchmarks with the plug-in's per-round diagnostic line written to
// /dev/null through std::cout (one write per round, as a host pays for it),
// while the report goes to the real standard output.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  std::ofstream null_output("/dev/null");
  std::streambuf* terminal = std::cout.rdbuf(null_output.rdbuf());
  std::ostream report(terminal);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
  reporter.SetOutputStream(&report);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::cout.rdbuf(terminal);
  return 0;
}
