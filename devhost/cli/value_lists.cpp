/*
 * Reads comma lists and number ranges from option texts and writes number sets back in the same
 * notation. WholeNumberSet uses CommaItems for the split and WholeNumber for each bound, so one
 * bad item makes the whole text nothing instead of a shorter list.
 */
#include "value_lists.h"

#include <algorithm>

#include "numbers.h"

namespace cli {

std::optional<std::vector<std::string>> CommaItems(const std::string& text) {
  std::vector<std::string> items;
  for (std::size_t from = 0;;) {
    const std::size_t comma = text.find(',', from);
    // With no comma left, comma is npos and the length exceeds what remains, which substr cuts to
    // the end of the text.
    items.push_back(text.substr(from, comma - from));
    if (items.back().empty()) {
      return std::nullopt;
    }
    if (comma == std::string::npos) {
      return items;
    }
    from = comma + 1;
  }
}

std::optional<std::vector<long long>> WholeNumberSet(const std::string& text, long long min,
                                                     long long max) {
  const std::optional<std::vector<std::string>> items = CommaItems(text);
  if (!items) {
    return std::nullopt;
  }
  std::vector<long long> numbers;
  for (const std::string& item : *items) {
    // A '-' past the first character separates a range; a leading one is a sign.
    const std::size_t dash = item.find('-', 1);
    const std::optional<long long> first = WholeNumber(item.substr(0, dash), min, max);
    const std::optional<long long> last =
        dash == std::string::npos ? first : WholeNumber(item.substr(dash + 1), min, max);
    if (!first || !last || *last < *first) {
      return std::nullopt;
    }
    for (long long n = *first; n <= *last; ++n) {
      numbers.push_back(n);
    }
  }
  // unique drops equal neighbours, so the sort must come first: "5,1-3,2" arrives as 5,1,2,3,2 and
  // leaves as 1,2,3,5.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

std::string RangeText(const std::vector<long long>& rising) {
  std::string text;
  for (std::size_t i = 0; i < rising.size();) {
    std::size_t end = i;
    while (end + 1 < rising.size() && rising[end + 1] == rising[end] + 1) {
      ++end;
    }
    // For 1,2,5,6,7,8 the run from 1 is cut to 1 alone, 2 follows by itself, and the run from 5
    // becomes "5-8".
    if (end < i + 2) {
      end = i;  // two in a row read better as a list
    }
    text += (text.empty() ? "" : ",") + std::to_string(rising[i]);
    if (end > i) {
      text += "-" + std::to_string(rising[end]);
    }
    i = end + 1;
  }
  return text;
}

}  // namespace cli
