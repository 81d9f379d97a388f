#pragma once

#include <optional>
#include <string>

// Numbers as option values and config texts give them.
namespace cli {

// Decimal digits, a leading '-' allowed, from min to max; nothing otherwise.
std::optional<long long> WholeNumber(const std::string& text, long long min, long long max);

// A decimal number (digits, an optional fraction and exponent, a leading
// '-' allowed), all of the text, from min to max.
std::optional<double> Number(const std::string& text, double min, double max);

}  // namespace cli
