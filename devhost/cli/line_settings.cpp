/*
 * Turns option text into serial settings, throwing BadValue with the accepted values and the text
 * given. Numbers pass through WholeNumber first, names through serial::ParityNamed.
 */
#include "line_settings.h"

#include <optional>

#include "numbers.h"
#include "option_table.h"

namespace cli {

unsigned BaudValue(const std::string& text) {
  const std::optional<long long> baud = WholeNumber(text, 1, 4000000);
  // The empty case is tested first, so the value is read only when there is one; the bounds above
  // make the cast to unsigned lossless.
  if (!baud || !serial::IsSupportedBaud(static_cast<unsigned>(*baud))) {
    throw BadValue(serial::SupportedBaudList() + ", not '" + text + "'");
  }
  return static_cast<unsigned>(*baud);
}

serial::Parity ParityValue(const std::string& text) {
  if (const std::optional<serial::Parity> parity = serial::ParityNamed(text)) {
    return *parity;
  }
  throw BadValue("none, even or odd, not '" + text + "'");
}

unsigned StopBitsValue(const std::string& text) {
  const std::optional<long long> bits = WholeNumber(text, 1, 2);
  if (!bits) {
    throw BadValue("a whole number from 1 to 2, not '" + text + "'");
  }
  return static_cast<unsigned>(*bits);
}

}  // namespace cli
