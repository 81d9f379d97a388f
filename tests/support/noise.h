#pragma once

#include <cstddef>
#include <string>

// The bytes with `count` of them from `from` on replaced by noise, the same
// noise every time: what a bad sector or a torn copy leaves.
std::string WithNoise(std::string bytes, std::size_t from, std::size_t count);
