#include "hex.h"

#include <array>
#include <cstring>

namespace services {
namespace {

// The two digits of every byte value, so a byte costs one look-up.
constexpr std::array<char, 512> kDigitPairs = [] {
  constexpr char kDigits[] = "0123456789abcdef";
  std::array<char, 512> pairs{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    pairs[2 * byte] = kDigits[byte >> 4];
    pairs[2 * byte + 1] = kDigits[byte & 0x0F];
  }
  return pairs;
}();

}  // namespace

char* WriteLowerHex(char* to, const unsigned char* bytes, std::size_t length) {
  // A record is hundreds of bytes: the loop's own count and jump, once for eight.
#pragma GCC unroll 8
  for (std::size_t i = 0; i < length; ++i, to += 2) {
    std::memcpy(to, &kDigitPairs[2 * std::size_t{bytes[i]}], 2);
  }
  return to;
}

std::string LowerHex(const std::vector<unsigned char>& bytes) {
  std::string text(2 * bytes.size(), '\0');
  WriteLowerHex(text.data(), bytes.data(), bytes.size());
  return text;
}

}  // namespace services
