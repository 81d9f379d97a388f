#pragma once

#include <cstddef>
#include <cstdint>

// Reads a fuzzer's input front to back; past the end every read yields zero.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Done() const { return offset_ >= size_; }
  std::size_t Remaining() const { return Done() ? 0 : size_ - offset_; }

  std::uint8_t Byte() { return Done() ? 0 : data_[offset_++]; }
  std::uint16_t Word() {
    const std::uint8_t high = Byte();
    return static_cast<std::uint16_t>((high << 8U) | Byte());
  }

  // Up to length of the next bytes; length shrinks to what is left.
  const std::uint8_t* Take(std::size_t& length) {
    const std::uint8_t* start = data_ + offset_;
    if (length > Remaining()) {
      length = Remaining();
    }
    offset_ += length;
    return start;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};
