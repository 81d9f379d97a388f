#pragma once

#include <string>
#include <vector>

namespace scan {

// `devhost scan`: the arguments after "scan"; returns the exit status.
int Main(const std::vector<std::string>& args);

}  // namespace scan
