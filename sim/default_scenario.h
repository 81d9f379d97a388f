#pragma once

// The built-in generator day, in the scenario format (timeline: sim/README.md).
namespace igntc_sim {

extern const char kDefaultScenarioJson[];

}  // namespace igntc_sim
