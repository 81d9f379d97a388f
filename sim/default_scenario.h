#pragma once

// The built-in generator day, in the scenario format (timeline: sim/README.md).
namespace sim {

extern const char kDefaultScenarioJson[];

}  // namespace sim
