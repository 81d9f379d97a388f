#pragma once

#include <cstdint>

namespace serial {

// A number no earlier call of this process returned, never 0: it names one
// open of a descriptor, so that a loop watching descriptors tells a number
// closed and opened again from the one it watched before.
std::uint64_t NewOpenId();

}  // namespace serial
