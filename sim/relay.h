#pragma once

#include "scenario.h"
#include "sim_options.h"
#include "tty.h"

namespace igntc_sim {

// Serves the options' slave on `outward` until `stop_fd` (a signalfd) turns
// readable. Throws std::exception on a fatal error of either line.
void RunRelay(const SimOptions& options, std::uint32_t seed, const FileDescriptor& outward,
              ScenarioPlayer& player, int stop_fd);

}  // namespace igntc_sim
