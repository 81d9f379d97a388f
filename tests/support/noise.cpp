/*
 * Overwrites a stretch of the string from a fixed-seed generator, stopping at the string's end.
 */
#include "noise.h"

#include <random>

std::string WithNoise(std::string bytes, std::size_t from, std::size_t count) {
  std::mt19937 noise(7);
  for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(noise());
  }
  return bytes;
}
