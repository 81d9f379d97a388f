/*
 * Numbers the probes of a scan and computes how long they may take. No list of probes is stored:
 * At derives each one from its index, and LongestFrom walks the same indexes to add up the waits.
 */
#include "plan.h"

#include <stdexcept>

#include "rtu/read_request.h"
#include "serial/line_timing.h"

namespace scan {
namespace {

// Serves only to size the reply in Wait; the address actually probed comes from At.
constexpr rtu::ReadRequest kProbeRead{1, kProbeRegister, 1};

}  // namespace

ScanPlan::ScanPlan(std::vector<serial::LineFormat> formats, std::vector<std::uint8_t> slaves,
                   std::chrono::milliseconds timeout)
    : formats_(std::move(formats)), slaves_(std::move(slaves)), timeout_(timeout) {
  // Tests the members, as the parameters are moved from by now. At divides by the slave count, so
  // it must not be zero.
  if (formats_.empty() || slaves_.empty()) {
    throw std::invalid_argument("a scan needs a line setting and a slave");
  }
}

Probe ScanPlan::At(std::size_t index) const {
  // With 2 formats and 3 slaves, index 4 gives format 4 / 3 = 1 and slave 4 % 3 = 1, the second of
  // each. An index of Size() or more throws std::out_of_range.
  return {formats_.at(index / slaves_.size()), slaves_.at(index % slaves_.size())};
}

std::chrono::nanoseconds ScanPlan::Wait(const serial::LineFormat& format) const {
  return serial::TransferTime(format, rtu::RequestFrame{}.size() + rtu::ReplyLength(kProbeRead)) +
         timeout_;
}

std::chrono::nanoseconds ScanPlan::LongestFrom(std::size_t from) const {
  std::chrono::nanoseconds total{0};
  for (std::size_t index = from; index < Size(); ++index) {
    const serial::LineFormat& format = At(index).format;
    total += Wait(format);
    // No silence follows the last probe. A `from` at or past the end gives zero.
    if (index + 1 < Size()) {
      total += serial::InterFrameSilence(format);
    }
  }
  return total;
}

}  // namespace scan
