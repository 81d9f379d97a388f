#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace services {

// Writes two lowercase hex digits per byte, in order, from to on; returns
// the end of what it wrote (to + 2 * length).
char* WriteLowerHex(char* to, const unsigned char* bytes, std::size_t length);

// Two lowercase hex digits per byte, in order.
std::string LowerHex(const std::vector<unsigned char>& bytes);

}  // namespace services
