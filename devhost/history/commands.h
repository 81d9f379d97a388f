#pragma once

#include <ostream>

#include "options.h"
#include "reader.h"

namespace history {

// Carries out the command line on the open database, writing to out. Throws
// InputError for what the user asked that the file cannot give (no such
// device or field, nothing in the range) and std::runtime_error otherwise.
void RunCommand(const HistoryOptions& options, HistoryReader& reader, std::ostream& out);

}  // namespace history
