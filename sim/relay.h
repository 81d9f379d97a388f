#pragma once

#include <map>

#include "options.h"
#include "scenario.h"

namespace sim {

// Serves options.slaves on the descriptor `outward`, slave N from players[N],
// until `stop_fd` (a signalfd) turns readable. Throws std::exception on a
// fatal error of either line.
void RunRelay(const SimOptions& options, std::uint32_t seed, int outward,
              std::map<int, ScenarioPlayer>& players, int stop_fd);

}  // namespace sim
