#include "utf8.h"

namespace services {
namespace {

// Length of the sequence a lead byte starts, with the allowed range of its
// second byte (Unicode table 3-7); 0 for a byte that cannot lead.
struct Lead {
  std::size_t length;
  unsigned char low;
  unsigned char high;
};

Lead LeadOf(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

Utf8Sequence SequenceAt(std::string_view text, std::size_t at) {
  Lead lead = LeadOf(static_cast<unsigned char>(text[at]));
  std::size_t length = 1;
  while (length < lead.length && at + length < text.size()) {
    const auto next = static_cast<unsigned char>(text[at + length]);
    if (next < lead.low || next > lead.high) break;
    lead.low = 0x80;
    lead.high = 0xBF;
    ++length;
  }
  return {length, lead.length != 0 && length == lead.length};
}

}  // namespace services
