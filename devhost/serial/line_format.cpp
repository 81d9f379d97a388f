/*
 * Compares and names line settings, and answers which rates are supported from the one table that
 * also supplies the termios codes, so a rate added there is accepted and listed at once.
 */
#include "line_format.h"

#include "baud_table.h"

namespace serial {

bool operator==(const LineFormat& a, const LineFormat& b) {
  return a.baud == b.baud && a.parity == b.parity && a.stop_bits == b.stop_bits;
}

std::optional<Parity> ParityNamed(const std::string& name) {
  if (name == "none") return Parity::kNone;
  if (name == "even") return Parity::kEven;
  if (name == "odd") return Parity::kOdd;
  return std::nullopt;
}

char ParityLetter(Parity parity) {
  switch (parity) {
    case Parity::kEven:
      return 'E';
    case Parity::kOdd:
      return 'O';
    case Parity::kNone:
      // Leaves the switch for the 'N' below, which also covers a value outside the enumeration.
      break;
  }
  return 'N';
}

bool IsSupportedBaud(unsigned baud) { return SpeedCode(baud).has_value(); }

std::string SupportedBaudList() {
  std::string list;
  for (const BaudCode& entry : kBaudTable) {
    list += (list.empty() ? "" : ", ") + std::to_string(entry.baud);
  }
  return list;
}

}  // namespace serial
