#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace serial {

// Parity of a line's characters.
enum class Parity : std::uint8_t { kNone, kEven, kOdd };

// Speed and character format of a line; Modbus RTU always carries 8 data bits.
struct LineFormat {
  unsigned baud = 9600;           // bits per second, one of the supported rates
  Parity parity = Parity::kNone;  // a parity bit is sent unless kNone
  unsigned stop_bits = 1;         // 1 or 2
};

bool operator==(const LineFormat& a, const LineFormat& b);
inline bool operator!=(const LineFormat& a, const LineFormat& b) { return !(a == b); }

// "none", "even" or "odd"; nothing for any other name.
std::optional<Parity> ParityNamed(const std::string& name);

// 'N', 'E' or 'O', as in "8N1".
char ParityLetter(Parity parity);

// True if a port can be set to baud.
bool IsSupportedBaud(unsigned baud);
// The supported rates, lowest first: "1200, 2400, ...".
std::string SupportedBaudList();

}  // namespace serial
