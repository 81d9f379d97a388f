#pragma once

#include <optional>
#include <string>
#include <vector>

// Option values that name several things: "9600,19200", "1-8,20".
namespace cli {

// The items of a comma list; nothing when an item is empty.
std::optional<std::vector<std::string>> CommaItems(const std::string& text);

// Whole numbers and ranges from min to max ("1,2,5", "1-8,20"), rising, each
// once; nothing when an item is neither or a range runs backwards.
std::optional<std::vector<long long>> WholeNumberSet(const std::string& text, long long min,
                                                     long long max);

// A rising set in the same notation, runs of three or more as ranges: "1,2,5-8".
std::string RangeText(const std::vector<long long>& rising);

}  // namespace cli
