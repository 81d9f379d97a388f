#pragma once

#include <string>
#include <vector>

namespace cli {

// The name a mistyped `given` most likely meant: the closest by edits (a
// letter added, dropped, changed or two swapped), at most two edits and fewer
// than half of `given`'s letters away; empty when none is that close. The
// first of equally close names wins.
std::string NearestName(const std::vector<std::string>& names, const std::string& given);

}  // namespace cli
