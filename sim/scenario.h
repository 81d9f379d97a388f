#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "register_image.h"

// Timelines of register values (format: sim/README.md).
namespace sim {

struct RegisterRamp {
  std::uint16_t reg;
  std::int32_t from;
  std::int32_t to;
  double seconds;
};

struct ScenarioStep {
  double at;  // scenario seconds
  std::vector<std::pair<std::uint16_t, std::int32_t>> sets;
  std::vector<RegisterRamp> ramps;
};

struct Scenario {
  bool loop = false;
  double period = 0.0;              // with loop: the timeline restarts every period
  std::vector<ScenarioStep> steps;  // by time; steps at one time keep file order
};

// Throws FormatError.
Scenario ParseScenario(const std::string& json_text);

// The served registers at scenario time `t`: the base, then every step due by
// `t` in order, so the latest step touching a register decides it. A ramp runs
// linearly from its start value at `at` to its end value `seconds` later and
// holds the end value after that.
RegisterImage ImageAt(const Scenario& scenario, const RegisterImage& base, double t);

}  // namespace sim

namespace sim {

// The served registers over wall-clock time: a scenario (optional) over a base
// image, its clock started at `time_offset` by the first request and sped up
// by `time_scale`.
class ScenarioPlayer {
 public:
  using Clock = std::chrono::steady_clock;

  ScenarioPlayer(std::optional<Scenario> scenario, RegisterImage base, double time_scale,
                 double time_offset = 0.0)
      : scenario_(std::move(scenario)),
        base_(std::move(base)),
        time_scale_(time_scale),
        time_offset_(time_offset) {}

  RegisterImage At(Clock::time_point now);

 private:
  std::optional<Scenario> scenario_;
  RegisterImage base_;
  double time_scale_;
  double time_offset_;
  std::optional<Clock::time_point> start_;
};

}  // namespace sim
