// The line master on a fake clock: requests, line bytes cut anywhere, timer
// expiries and cancels in any order. Every request that is not cancelled ends
// in exactly one final outcome, and every frame sent is a valid read request.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "byte_reader.h"
#include "frames.h"
#include "fuzz_check.h"
#include "rtu/line_master.h"

namespace {

using TimePoint = rtu::LineMaster::TimePoint;
// Submitted tags are drawn below this number and index the open counts, so the sink checks a
// reported tag against it first.
constexpr std::size_t kTags = 4;

// Keeps the request on the line as the master sent it.
class RecordingLine : public rtu::LineWriter {
 public:
  void Write(TimePoint /*now*/, const std::uint8_t* data, std::size_t length) override {
    const std::optional<rtu::ReadRequest> request = DecodeRequest(data, length);
    FUZZ_CHECK(request.has_value());
    sent = *request;
    FUZZ_CHECK(rtu::IsValid(sent));
    ++frames;
  }

  // Holds a real request only after the first Write, so it is read only while the master reports a
  // request on the line.
  rtu::ReadRequest sent;
  std::size_t frames = 0;
};

// Counts what each tag still waits for.
class Outcomes : public rtu::ReplySink {
 public:
  explicit Outcomes(unsigned retries) : retries_(retries) {}

  void OnReply(const rtu::Reply& reply) override {
    FUZZ_CHECK(reply.registers != nullptr);
    FUZZ_CHECK(rtu::IsValid(reply.request));
    Finish(reply.tag);
  }

  void OnFailure(const rtu::Failure& failure) override {
    FUZZ_CHECK(failure.tag < kTags);
    FUZZ_CHECK(open[failure.tag] > 0);
    // The first try is attempt 1, so 3 retries allow attempts 1 to 4.
    FUZZ_CHECK(failure.attempt >= 1 && failure.attempt <= retries_ + 1);
    // These three faults end a request; any other must come with final unset and leaves the
    // request open for a later outcome.
    const bool ends = failure.fault == rtu::Fault::kException ||
                      failure.fault == rtu::Fault::kGiveUp ||
                      failure.fault == rtu::Fault::kOutOfStep;
    FUZZ_CHECK(failure.final == ends);
    if (failure.final) {
      Finish(failure.tag);
    }
  }

  // Accepted requests without a final outcome, per tag. It is a count because a tag can be
  // submitted again while its earlier requests still wait.
  std::array<std::size_t, kTags> open = {};

 private:
  void Finish(rtu::Tag tag) {
    FUZZ_CHECK(tag < kTags);
    // An outcome with nothing open fails here instead of wrapping the unsigned count.
    FUZZ_CHECK(open[tag] > 0);
    --open[tag];
  }

  unsigned retries_;
};

// A well-formed reply to the request on the line, with register values from the input.
std::vector<std::uint8_t> GoodReply(const rtu::ReadRequest& request, ByteReader& input) {
  std::vector<std::uint8_t> frame = {request.slave, rtu::function::kReadHoldingRegisters,
                                     static_cast<std::uint8_t>(2 * request.count)};
  for (std::size_t i = 0; i < 2 * std::size_t{request.count}; ++i) {
    frame.push_back(input.Byte());
  }
  // The CRC's room is added first and then left out of the length passed on: 2 registers give 3 +
  // 4 = 7 bytes to sum.
  frame.resize(frame.size() + rtu::kCrcLength);
  rtu::AppendCrc(frame.data(), frame.size() - rtu::kCrcLength);
  return frame;
}

// Delivers bytes to the master in pieces whose sizes come from the input.
void Deliver(rtu::LineMaster& master, TimePoint now, const std::vector<std::uint8_t>& bytes,
             ByteReader& input) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    // A piece has 1 to 16 bytes, never 0, so the loop ends even when the input is used up and Byte
    // yields only zeros.
    const std::size_t piece = std::min<std::size_t>(input.Byte() % 16 + 1, bytes.size() - offset);
    master.OnBytes(now, bytes.data() + offset, piece);
    offset += piece;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader input(data, size);
  rtu::LineSettings settings;
  const std::uint8_t shape = input.Byte();
  // The low two bits give 0 to 3 retries and bit 4 the echo: 0x13 means 3 retries with echo.
  settings.retries = shape % 4U;
  settings.echo = (shape & 0x10U) != 0;
  settings.response_timeout = std::chrono::milliseconds(input.Byte() % 200 + 1);

  RecordingLine line;
  Outcomes outcomes(settings.retries);
  rtu::LineMaster master(settings, line, outcomes);
  // Time starts away from the clock's zero and only grows, so the master is never given a time
  // equal to a default TimePoint.
  TimePoint now = TimePoint() + std::chrono::hours(1);
  std::size_t submitted = 0;

  while (!input.Done()) {
    switch (input.Byte() % 6) {
      case 0: {
        const rtu::Tag tag = input.Byte() % kTags;
        const std::uint8_t slave = input.Byte();
        const std::uint16_t start = input.Word();
        const std::uint8_t count = input.Byte();
        const bool queued = master.Submit(tag, slave, start, count);
        FUZZ_CHECK(queued == rtu::IsValid(rtu::ReadRequest{slave, start, count}));
        if (queued) {
          // Counted only after Submit returns, so an outcome reported from inside the call finds
          // no count for this request.
          ++outcomes.open[tag];
          ++submitted;
        }
        break;
      }
      case 1: {
        std::size_t length = input.Byte();
        const std::uint8_t* bytes = input.Take(length);
        master.OnBytes(now, bytes, length);
        break;
      }
      case 2:
        now += std::chrono::milliseconds(input.Byte());
        master.OnTimer(now);
        break;
      case 3: {
        const std::optional<TimePoint> deadline = master.NextDeadline();
        // A deadline already behind must not turn the clock back; OnTimer then runs at the present
        // time, as it does without a deadline.
        if (deadline && *deadline > now) {
          now = *deadline;
        }
        master.OnTimer(now);
        break;
      }
      case 4: {
        const rtu::Tag tag = input.Byte() % kTags;
        master.Cancel(tag);
        // Cleared after the call, so an outcome reported during Cancel still finds its count,
        // while a later one fails unless the tag was submitted again.
        outcomes.open[tag] = 0;
        break;
      }
      default:
        if (master.OnLineTag()) {
          std::vector<std::uint8_t> bytes;
          if (settings.echo) {
            const rtu::RequestFrame echo = rtu::Encode(line.sent);
            bytes.assign(echo.begin(), echo.end());
          }
          const std::vector<std::uint8_t> reply = GoodReply(line.sent, input);
          // Echo and reply form one stream, so a piece can hold the end of one and the start of
          // the other.
          bytes.insert(bytes.end(), reply.begin(), reply.end());
          Deliver(master, now, bytes, input);
        }
        break;
    }
  }

  // Left alone, the line runs every request to its end.
  const std::size_t bound = 4 * (submitted + 1) * (settings.retries + 1);
  for (std::size_t round = 0; master.NextDeadline(); ++round) {
    // A timer that keeps setting new deadlines fails here instead of looping forever: 2 submitted
    // requests with 1 retry give a bound of 4 * 3 * 2 = 24.
    FUZZ_CHECK(round <= bound);
    now = std::max(now, *master.NextDeadline());
    master.OnTimer(now);
  }
  // With no deadline left, nothing more would end a request, so one still open has been lost.
  for (const std::size_t open : outcomes.open) {
    FUZZ_CHECK(open == 0);
  }
  return 0;
}
