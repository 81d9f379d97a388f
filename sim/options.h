#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "serial/line_format.h"

// Settings of one simulator run, shared by the simulator and its tests.
namespace sim {

inline constexpr int kDefaultSlave = 1;
inline constexpr int kMaxSlave = 247;

// What one slave's fault relay does to its traffic. Rates are probabilities per request.
struct FaultSettings {
  double drop_rate = 0.0;     // swallow the request, send nothing
  double corrupt_rate = 0.0;  // send the reply with a broken CRC
  double noise_rate = 0.0;    // send garbage bytes ahead of the reply
  int delay_ms = 0;           // hold every reply this long
  // After `silence_after` replies, answer nothing for `silence_for_s` seconds (once).
  std::optional<long> silence_after;
  double silence_for_s = 0.0;
};

// One controller on the line: what it serves and how it misbehaves.
struct SlaveSettings {
  std::string registers_file;  // fixed image, or the base under a scenario
  std::string scenario_file;   // timeline; neither file: the built-in day
  double time_scale = 1.0;     // scenario seconds per wall-clock second
  // Scenario time at the first request; unset: the built-in day spread over
  // the slaves playing it, any other scenario from 0.
  std::optional<double> time_offset;
  FaultSettings faults;
};

struct SimOptions {
  std::string port;                     // empty: serve on an own pseudo-terminal
  std::string link;                     // symlink to the own pseudo-terminal
  std::string serve_log;                // JSON lines of the replies sent
  serial::LineFormat line;              // default 9600 baud, 8N1
  bool line_rate = false;               // hold replies as a real line of `line` would
  std::optional<std::uint32_t> seed;    // unset: a random seed, printed at start
  std::map<int, SlaveSettings> slaves;  // by address; at least one
  bool help = false;
  bool version = false;
  bool print_default_scenario = false;
};

}  // namespace sim
