/*
 * Turns a text into a number in two steps: its characters are checked first, then the C library
 * converts it and the result is held against the limits. The check is needed because strtoll and
 * strtod accept more than is wanted here, such as leading blanks and a plus sign. A refusal is an
 * empty optional without a reason, so the caller words the message.
 */
#include "numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace cli {

std::optional<long long> WholeNumber(const std::string& text, long long min, long long max) {
  // An empty text and a lone "-" are both as long as digits_from, so neither reaches strtoll,
  // which would read them as 0.
  const std::size_t digits_from = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == digits_from ||
      text.find_first_not_of("0123456789", digits_from) != std::string::npos) {
    return std::nullopt;
  }
  // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

namespace {

// Digits from `at`; returns where they end.
std::size_t SkipDigits(const std::string& text, std::size_t at) {
  const std::size_t end = text.find_first_not_of("0123456789", at);
  return end == std::string::npos ? text.size() : end;
}

// -ddd[.ddd][e[+-]ddd]: what strtod reads besides that (hexadecimal, blanks,
// "inf") is no number here.
bool IsDecimal(const std::string& text) {
  std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  const auto digits = [&text, &at] {
    const std::size_t from = at;
    at = SkipDigits(text, at);
    return at > from;
  };
  if (!digits()) {
    return false;
  }
  // The comma steps past the point before digits are looked for, so "1." is refused and "1.5e-3"
  // goes on to the exponent.
  if (at < text.size() && text[at] == '.' && (++at, !digits())) {
    return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
      ++at;
    }
    if (!digits()) {
      return false;
    }
  }
  return at == text.size();
}

}  // namespace

std::optional<double> Number(const std::string& text, double min, double max) {
  if (!IsDecimal(text)) {
    return std::nullopt;
  }
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value < min ||
      value > max) {
    return std::nullopt;
  }
  return value;
}

}  // namespace cli
