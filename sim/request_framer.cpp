#include "request_framer.h"

#include "rtu/crc16.h"
#include "rtu/modbus_codes.h"

namespace sim {
namespace {

// Address, function and CRC: the shortest request there is.
constexpr std::size_t kMinFrame = 4;

}  // namespace

void RequestFramer::Push(TimePoint now, const std::uint8_t* data, std::size_t length) {
  buffer_.insert(buffer_.end(), data, data + length);
  if (buffer_.size() > rtu::kMaxFrameLength) {
    buffer_.erase(buffer_.begin(), buffer_.end() - rtu::kMaxFrameLength);
  }
  last_byte_ = now;
  checked_ = false;
}

std::optional<RequestFramer::TimePoint> RequestFramer::Deadline() const {
  if (checked_) {
    return std::nullopt;
  }
  return last_byte_ + silence_;
}

std::optional<RequestFrame> RequestFramer::Take(TimePoint now) {
  if (checked_ || now < last_byte_ + silence_) {
    return std::nullopt;
  }
  checked_ = true;
  // The longest tail with a good CRC is the frame; what comes before it is noise.
  for (std::size_t from = 0; from + kMinFrame <= buffer_.size(); ++from) {
    if (rtu::HasValidCrc(buffer_.data() + from, buffer_.size() - from)) {
      RequestFrame frame{{buffer_.begin() + static_cast<std::ptrdiff_t>(from), buffer_.end()},
                         last_byte_};
      buffer_.clear();
      return frame;
    }
  }
  return std::nullopt;  // kept: the rest of a frame may still come
}

}  // namespace sim
