// The reply parser over arbitrary bytes pushed in arbitrary pieces. Every byte
// pushed is accounted for: each event consumes the bytes at the front of what
// is buffered, and what it reports must match those bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "fuzz_check.h"
#include "rtu/crc16.h"
#include "rtu/modbus_codes.h"
#include "rtu/reply_parser.h"

namespace {

using Event = rtu::ReplyParser::Event;

rtu::ReadRequest NextRequest(ByteReader& input) {
  rtu::ReadRequest request;
  request.slave = static_cast<std::uint8_t>(input.Byte() % rtu::kMaxSlave + 1);
  request.start = input.Word();
  request.count = static_cast<std::uint16_t>(input.Byte() % rtu::kMaxReadRegisters + 1);
  return request;
}

// A model of what the parser holds: the bytes since Expect and how many of them are gone.
class Model {
 public:
  void Expect(rtu::ReplyParser& parser, const rtu::ReadRequest& request, bool echo) {
    parser.Expect(request, echo);
    request_ = request;
    echo_pending_ = echo;
    echo_ = echo ? rtu::Encode(request) : rtu::RequestFrame{};
    stream_.clear();
    consumed_ = 0;
  }

  void Push(rtu::ReplyParser& parser, const std::uint8_t* data, std::size_t length) {
    parser.Push(data, length);
    stream_.insert(stream_.end(), data, data + length);
  }

  // Drains the parser's events, checking each against the bytes it consumed.
  void Drain(rtu::ReplyParser& parser) {
    // Each event but an empty echo mismatch takes a byte at least.
    const std::size_t bound = Buffered() + 2;
    for (std::size_t round = 0;; ++round) {
      FUZZ_CHECK(round <= bound);
      const Event event = parser.Next();
      if (echo_pending_) {
        SettleEcho(event);
      }
      if (event.kind == Event::Kind::kNeedMore) {
        return;
      }
      Check(event, parser.Registers());
    }
  }

  std::size_t Buffered() const { return stream_.size() - consumed_; }

 private:
  // A matching echo is consumed without an event once all of it is there.
  void SettleEcho(const Event& event) {
    if (event.kind == Event::Kind::kDropped && event.fault == rtu::Fault::kEchoMismatch) {
      echo_pending_ = false;
      return;
    }
    if (event.kind == Event::Kind::kNeedMore && Buffered() < echo_.size()) {
      return;
    }
    FUZZ_CHECK(Buffered() >= echo_.size());
    for (std::size_t i = 0; i < echo_.size(); ++i) {
      FUZZ_CHECK(stream_[consumed_ + i] == echo_[i]);
    }
    consumed_ += echo_.size();
    echo_pending_ = false;
  }

  void Check(const Event& event, const std::uint16_t* registers) {
    const std::uint8_t* front = stream_.data() + consumed_;
    switch (event.kind) {
      case Event::Kind::kRegisters: {
        const std::size_t length = rtu::ReplyLength(request_);
        FUZZ_CHECK(Buffered() >= length);
        FUZZ_CHECK(front[0] == request_.slave);
        FUZZ_CHECK(front[1] == rtu::function::kReadHoldingRegisters);
        FUZZ_CHECK(front[2] == 2 * request_.count);
        FUZZ_CHECK(rtu::HasValidCrc(front, length));
        for (std::size_t i = 0; i < request_.count; ++i) {
          const auto wire = static_cast<std::uint16_t>((front[3 + 2 * i] << 8U) | front[4 + 2 * i]);
          FUZZ_CHECK(registers[i] == wire);
        }
        consumed_ += length;
        break;
      }
      case Event::Kind::kException:
        FUZZ_CHECK(Buffered() >= 5);
        FUZZ_CHECK(front[0] == request_.slave);
        FUZZ_CHECK(front[1] ==
                   (rtu::function::kReadHoldingRegisters | rtu::function::kExceptionFlag));
        FUZZ_CHECK(front[2] == event.exception_code);
        FUZZ_CHECK(rtu::HasValidCrc(front, 5));
        consumed_ += 5;
        break;
      case Event::Kind::kDropped:
        FUZZ_CHECK(event.dropped <= Buffered());
        FUZZ_CHECK(event.dropped > 0 || event.fault == rtu::Fault::kEchoMismatch);
        if (event.fault == rtu::Fault::kWrongSlave) {
          FUZZ_CHECK(front[0] != request_.slave);
          FUZZ_CHECK(rtu::HasValidCrc(front, event.dropped));
        }
        consumed_ += event.dropped;
        break;
      case Event::Kind::kNeedMore:
        break;
    }
  }

  rtu::ReadRequest request_;
  bool echo_pending_ = false;
  rtu::RequestFrame echo_ = {};
  std::vector<std::uint8_t> stream_;
  std::size_t consumed_ = 0;
};

}  // namespace

// Input: slave, start (2), count, echo; then pieces, each a length byte and its
// bytes. A zero length re-arms the parser with a new request read the same way.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader input(data, size);
  rtu::ReplyParser parser;
  Model model;
  const rtu::ReadRequest first = NextRequest(input);
  model.Expect(parser, first, (input.Byte() & 1U) != 0);
  while (!input.Done()) {
    std::size_t length = input.Byte();
    if (length == 0) {
      const rtu::ReadRequest next = NextRequest(input);
      model.Expect(parser, next, (input.Byte() & 1U) != 0);
      continue;
    }
    const std::uint8_t* piece = input.Take(length);
    model.Push(parser, piece, length);
    model.Drain(parser);
  }
  FUZZ_CHECK(parser.Clear() == model.Buffered());
  return 0;
}
