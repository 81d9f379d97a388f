#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mqtt {

// Texts numbered from 0 in the order first given, each kept once, one after
// the other in a single buffer: a few bytes besides its own for each text.
class TextNumbers {
 public:
  // The text's number; a new text gets the next.
  std::uint32_t Number(std::string_view text);
  std::string_view Text(std::uint32_t number) const;
  std::size_t Count() const { return starts_.size(); }
  std::size_t Bytes() const;

 private:
  std::string texts_;
  std::vector<std::uint32_t> starts_;  // by number: where its text begins in texts_
  std::vector<std::uint32_t> sorted_;  // the numbers in the order of their texts
};

}  // namespace mqtt
