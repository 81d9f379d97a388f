#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Finds the master's request frames among the bytes of a shared line, so each
// can go to the slave it names. A frame ends where the bytes received carry a
// good CRC and the line then stays quiet for the inter-frame silence; bytes
// that never end so (noise, a frame cut short) are dropped ahead of the next
// frame. The caller passes the time in.
namespace sim {

struct RequestFrame {
  std::vector<std::uint8_t> bytes;                // address first, CRC last
  std::chrono::steady_clock::time_point arrived;  // when its last byte came
  std::uint16_t transaction = 0;                  // of a Modbus TCP request; 0 on a line
};

class RequestFramer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit RequestFramer(std::chrono::nanoseconds silence) : silence_(silence) {}

  void Push(TimePoint now, const std::uint8_t* data, std::size_t length);

  // When the frame being received may end; nothing while no bytes wait.
  std::optional<TimePoint> Deadline() const;

  // The frame that has ended by `now`, if any.
  std::optional<RequestFrame> Take(TimePoint now);

 private:
  std::chrono::nanoseconds silence_;
  std::vector<std::uint8_t> buffer_;
  TimePoint last_byte_;
  bool checked_ = true;  // the buffer was searched since its last byte came
};

}  // namespace sim
