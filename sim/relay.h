#pragma once

#include "scenario.h"
#include "sim_options.h"

namespace sim {

// Serves the options' slave on the descriptor `outward` until `stop_fd` (a
// signalfd) turns readable. Throws std::exception on a fatal error of either line.
void RunRelay(const SimOptions& options, std::uint32_t seed, int outward, ScenarioPlayer& player,
              int stop_fd);

}  // namespace sim
