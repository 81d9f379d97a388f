#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "line_format.h"

// Settings of one simulator run, shared by the simulator and its tests.
namespace sim {

inline constexpr int kDefaultSlave = 1;
inline constexpr int kMaxSlave = 247;

// What the fault relay does to the traffic. Rates are probabilities per request.
struct FaultSettings {
  double drop_rate = 0.0;     // swallow the request, send nothing
  double corrupt_rate = 0.0;  // send the reply with a broken CRC
  double noise_rate = 0.0;    // send garbage bytes ahead of the reply
  int delay_ms = 0;           // hold every reply this long
  bool line_rate = false;     // hold replies as a real line of `line` would
  // After `silence_after` replies, answer nothing for `silence_for_s` seconds (once).
  std::optional<long> silence_after;
  double silence_for_s = 0.0;
  std::optional<std::uint32_t> seed;  // unset: a random seed, printed at start
};

struct SimOptions {
  std::string port;            // empty: serve on an own pseudo-terminal
  std::string link;            // symlink to the own pseudo-terminal
  std::string registers_file;  // fixed image, or the base under a scenario
  std::string scenario_file;   // timeline; neither file: the built-in day
  std::string serve_log;       // JSON lines of the replies sent
  serial::LineFormat line;     // default 9600 baud, 8N1
  int slave = kDefaultSlave;
  double time_scale = 1.0;  // scenario seconds per wall-clock second
  FaultSettings faults;
  bool help = false;
  bool version = false;
  bool print_default_scenario = false;
};

}  // namespace sim
