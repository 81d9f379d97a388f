#pragma once

#include <string>
#include <vector>

namespace services {

// Two lowercase hex digits per byte, in order.
std::string LowerHex(const std::vector<unsigned char>& bytes);

}  // namespace services
