#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fault.h"
#include "modbus_codes.h"
#include "read_request.h"

namespace rtu {

// Reassembles the reply to the one outstanding read from bytes received in any pieces.
// Frames are found by their expected length, never by timing. Anything else is dropped and
// reported, and the scan resumes one byte further on, so a good frame after noise is found.
class ReplyParser {
 public:
  // What the buffered bytes amount to; Next() yields these one at a time.
  struct Event {
    // Nothing more to report yet; a good reply; an exception reply; bytes thrown away.
    enum class Kind { kNeedMore, kRegisters, kException, kDropped };
    Kind kind = Kind::kNeedMore;
    Fault fault = Fault::kGarbage;    // why bytes were dropped, for kDropped
    std::size_t dropped = 0;          // bytes removed from the buffer, for kDropped
    std::uint8_t exception_code = 0;  // the slave's code, for kException
  };

  // Arms the parser for the request just sent and discards whatever was buffered. With echo,
  // the request's own bytes are expected back first; a differing echo is dropped as
  // kEchoMismatch (the bytes that matched so far) and the rest is scanned as the reply.
  void Expect(const ReadRequest& request, bool echo);

  // Appends received bytes.
  void Push(const std::uint8_t* data, std::size_t length);

  // Consumes buffered bytes up to the next event; kNeedMore once they are used up.
  Event Next();

  // The fewest bytes still to come before the buffer can hold a whole answer
  // of the addressed slave: from its first byte on, the rest of the shortest
  // answer (an exception), then of the one its header names. 0 when the
  // buffer holds a whole frame, does not begin as an answer, is empty, or
  // an echo is awaited.
  std::size_t Missing() const;

  // Discards the buffered bytes and returns how many there were.
  std::size_t Clear();

  // Registers of the last kRegisters event, native order, request.count of them.
  const std::uint16_t* Registers() const { return registers_.data(); }

 private:
  enum class Verdict { kNoFrame, kIncomplete, kCorrupt, kBadCrc, kWellFormed };
  struct Candidate {
    Verdict verdict = Verdict::kNoFrame;
    std::size_t length = 0;
  };

  std::size_t MatchedEchoBytes() const;
  Event Scan();
  Candidate Examine(std::size_t offset) const;
  bool IsExpectedHeader(std::size_t offset) const;
  bool FindExpectedFrame(std::size_t from, std::size_t& found) const;
  Event Take(std::size_t length);
  Event Drop(Fault fault, std::size_t length);
  void Consume(std::size_t length);

  ReadRequest request_;
  RequestFrame echo_ = {};
  bool echo_pending_ = false;
  std::vector<std::uint8_t> buffer_;
  std::array<std::uint16_t, kMaxReadRegisters> registers_ = {};
};

}  // namespace rtu
