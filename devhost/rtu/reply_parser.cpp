/*
 * Cuts a byte stream into events for the one read armed by Expect. Push only buffers; Next first
 * strips the echo if one is due, then Scan looks for a frame from the front of the buffer. Examine
 * judges the bytes at one offset without consuming them, and Take or Drop removes what the event
 * covers. Next therefore has to be called repeatedly until it yields kNeedMore, as one Push can
 * hold several events.
 */
#include "reply_parser.h"

#include <algorithm>
#include <optional>

#include "crc16.h"

namespace rtu {
namespace {

constexpr std::size_t kExceptionLength = 5;
constexpr std::size_t kByteCountHeader = 3;

// How long the frames of each function are, to find where a frame ends.
struct FrameShape {
  std::uint8_t function;
  std::size_t fixed_length;  // 0: slave, function, byte count, data, CRC
};

constexpr FrameShape kShapes[] = {
    {function::kReadCoils, 0},
    {function::kReadDiscreteInputs, 0},
    {function::kReadHoldingRegisters, 0},
    {function::kReadInputRegisters, 0},
    {function::kWriteSingleCoil, 8},
    {function::kWriteSingleRegister, 8},
    {function::kWriteMultipleCoils, 8},
    {function::kWriteMultipleRegisters, 8},
};

std::optional<FrameShape> ShapeOf(std::uint8_t function_code) {
  // The flag is stripped so that an exception such as 0x83 finds the entry of its function, 0x03.
  const auto plain = static_cast<std::uint8_t>(function_code & ~function::kExceptionFlag);
  for (const FrameShape& shape : kShapes) {
    if (shape.function == plain) {
      return shape;
    }
  }
  return std::nullopt;
}

constexpr std::uint8_t kReadException = function::kReadHoldingRegisters | function::kExceptionFlag;

}  // namespace

void ReplyParser::Expect(const ReadRequest& request, bool echo) {
  request_ = request;
  echo_pending_ = echo;
  if (echo) {
    echo_ = Encode(request);
  }
  buffer_.clear();
}

void ReplyParser::Push(const std::uint8_t* data, std::size_t length) {
  buffer_.insert(buffer_.end(), data, data + length);
}

std::size_t ReplyParser::Missing() const {
  const std::size_t size = buffer_.size();
  if (echo_pending_ || size == 0 || buffer_[0] != request_.slave) {
    return 0;
  }
  // With one or two bytes in, only the shortest answer can be assumed, so a lone slave byte gives
  // 5 - 1 = 4.
  std::size_t length = kExceptionLength;
  if (size >= 2 && buffer_[1] != kReadException) {
    if (buffer_[1] != function::kReadHoldingRegisters) {
      return 0;
    }
    if (size >= kByteCountHeader) {
      if (!IsExpectedHeader(0)) {
        return 0;
      }
      // For two registers the header 01 03 04 gives a length of 9, so 6 bytes are missing.
      length = kByteCountHeader + buffer_[2] + kCrcLength;
    }
  }
  return length > size ? length - size : 0;
}

std::size_t ReplyParser::Clear() {
  const std::size_t buffered = buffer_.size();
  buffer_.clear();
  return buffered;
}

ReplyParser::Event ReplyParser::Next() {
  if (echo_pending_) {
    const std::size_t matched = MatchedEchoBytes();
    // A differing byte was received, as opposed to an echo that is merely still short. That byte
    // stays buffered for Scan; if the very first one differs, the event reports 0 dropped bytes.
    if (matched < echo_.size() && matched < buffer_.size()) {
      echo_pending_ = false;
      return Drop(Fault::kEchoMismatch, matched);
    }
    if (matched < echo_.size()) {
      return {};
    }
    Consume(echo_.size());
    echo_pending_ = false;
  }
  return Scan();
}

std::size_t ReplyParser::MatchedEchoBytes() const {
  const std::size_t available = std::min(buffer_.size(), echo_.size());
  const auto first = buffer_.begin();
  const auto differ =
      std::mismatch(first, first + static_cast<std::ptrdiff_t>(available), echo_.begin());
  return static_cast<std::size_t>(differ.first - first);
}

// Moves skipped past bytes that cannot start a frame, then reports them as one garbage event. The
// frame behind them stays in the buffer for the next call, so each call yields one event and Take
// always works at the front.
ReplyParser::Event ReplyParser::Scan() {
  std::size_t skipped = 0;
  while (skipped < buffer_.size()) {
    const Candidate candidate = Examine(skipped);
    if (candidate.verdict == Verdict::kNoFrame || candidate.verdict == Verdict::kCorrupt) {
      ++skipped;
      continue;
    }
    if (candidate.verdict == Verdict::kIncomplete) {
      // A frame that claims more bytes than came may be noise hiding the reply behind it.
      if (!FindExpectedFrame(skipped + 1, skipped)) {
        break;
      }
      continue;
    }
    if (skipped > 0) {
      break;
    }
    if (candidate.verdict == Verdict::kBadCrc) {
      // Only the first byte goes, because a damaged length or lost bytes may have put the start of
      // a good reply inside this frame.
      return Drop(Fault::kBadCrc, 1);
    }
    return Take(candidate.length);
  }
  if (skipped > 0) {
    return Drop(Fault::kGarbage, skipped);
  }
  return {};
}

// A frame counts as complete once the length its function implies is buffered; only then is the
// CRC checked. An incomplete candidate may carry length 0, when too few bytes are in to tell.
ReplyParser::Candidate ReplyParser::Examine(std::size_t offset) const {
  const std::size_t available = buffer_.size() - offset;
  if (available < 2) {
    return {Verdict::kIncomplete, 0};
  }
  const std::uint8_t* frame = buffer_.data() + offset;
  const std::optional<FrameShape> shape = ShapeOf(frame[1]);
  if (!shape) {
    return {Verdict::kNoFrame, 0};
  }
  std::size_t length = shape->fixed_length;
  if ((frame[1] & function::kExceptionFlag) != 0) {
    length = kExceptionLength;
  } else if (length == 0) {
    if (available < kByteCountHeader) {
      return {Verdict::kIncomplete, 0};
    }
    length = kByteCountHeader + frame[2] + kCrcLength;
    // A byte count of 251 makes 256 bytes and passes; 252 makes 257 and cannot be a frame.
    if (length > kMaxFrameLength) {
      return {Verdict::kNoFrame, 0};
    }
  }
  if (available < length) {
    return {Verdict::kIncomplete, length};
  }
  if (HasValidCrc(frame, length)) {
    return {Verdict::kWellFormed, length};
  }
  // A failed CRC is reported as such only when the header fits the request; other bytes are taken
  // for noise and skipped.
  return {IsExpectedHeader(offset) ? Verdict::kBadCrc : Verdict::kCorrupt, length};
}

// Reads three bytes from offset, so callers make sure they are buffered first.
bool ReplyParser::IsExpectedHeader(std::size_t offset) const {
  const std::uint8_t* frame = buffer_.data() + offset;
  if (frame[0] != request_.slave) {
    return false;
  }
  return frame[1] == kReadException ||
         (frame[1] == function::kReadHoldingRegisters && frame[2] == 2 * request_.count);
}

bool ReplyParser::FindExpectedFrame(std::size_t from, std::size_t& found) const {
  for (std::size_t offset = from; offset < buffer_.size(); ++offset) {
    if (Examine(offset).verdict == Verdict::kWellFormed && IsExpectedHeader(offset)) {
      found = offset;
      return true;
    }
  }
  return false;
}

// Needs a whole frame with a valid CRC at the front of the buffer. The checks run from slave to
// function to byte count, so the first mismatch names the fault.
ReplyParser::Event ReplyParser::Take(std::size_t length) {
  const std::uint8_t* frame = buffer_.data();
  if (frame[0] != request_.slave) {
    return Drop(Fault::kWrongSlave, length);
  }
  if (frame[1] == kReadException) {
    Event event{Event::Kind::kException};
    event.exception_code = frame[2];
    Consume(length);
    return event;
  }
  if (frame[1] != function::kReadHoldingRegisters) {
    return Drop(Fault::kWrongFunction, length);
  }
  if (frame[2] != 2 * request_.count) {
    return Drop(Fault::kWrongByteCount, length);
  }
  // Values arrive high byte first. They are copied out before Consume, which shifts the buffer
  // under frame. The byte count check and the frame limit keep count within the 125 entries of
  // registers_.
  for (std::size_t i = 0; i < request_.count; ++i) {
    const std::uint8_t* value = frame + kByteCountHeader + 2 * i;
    registers_[i] = static_cast<std::uint16_t>((value[0] << 8U) | value[1]);
  }
  Consume(length);
  return Event{Event::Kind::kRegisters};
}

ReplyParser::Event ReplyParser::Drop(Fault fault, std::size_t length) {
  Consume(length);
  Event event{Event::Kind::kDropped};
  event.fault = fault;
  event.dropped = length;
  return event;
}

void ReplyParser::Consume(std::size_t length) {
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace rtu
