#pragma once

#include <cstddef>
#include <string_view>

namespace services {

// U+FFFD, which stands for each ill-formed part of a UTF-8 text.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The UTF-8 sequence that starts at text[at], a byte of 0x80 or more: how
// many bytes it takes and whether it is well-formed. An ill-formed one is a
// maximal ill-formed part (Unicode's "U+FFFD substitution of maximal
// subparts"): one replacement character stands for all its bytes.
struct Utf8Sequence {
  std::size_t length;
  bool well_formed;
};
Utf8Sequence SequenceAt(std::string_view text, std::size_t at);

}  // namespace services
