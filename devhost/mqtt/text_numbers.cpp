/*
 * Gives each distinct text a lasting number, joining the texts without separators in one buffer
 * and finding them by binary search over the numbers sorted by text.
 */
#include "text_numbers.h"

#include <algorithm>

namespace mqtt {

std::string_view TextNumbers::Text(std::uint32_t number) const {
  // The last text has no next start and ends with the buffer. number must be below Count().
  const std::size_t end = number + 1 < starts_.size() ? starts_[number + 1] : texts_.size();
  return std::string_view(texts_).substr(starts_[number], end - starts_[number]);
}

std::uint32_t TextNumbers::Number(std::string_view text) {
  const auto place = std::lower_bound(
      sorted_.begin(), sorted_.end(), text,
      [this](std::uint32_t number, std::string_view wanted) { return Text(number) < wanted; });
  if (place != sorted_.end() && Text(*place) == text) {
    return *place;
  }
  const auto number = static_cast<std::uint32_t>(starts_.size());
  starts_.push_back(static_cast<std::uint32_t>(texts_.size()));
  // May move the buffer, so views from earlier Text() calls must not be used after it.
  texts_.append(text);
  sorted_.insert(place, number);
  return number;
}

std::size_t TextNumbers::Bytes() const {
  return texts_.capacity() + (starts_.capacity() + sorted_.capacity()) * sizeof(std::uint32_t);
}

}  // namespace mqtt
