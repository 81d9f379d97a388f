#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fault.h"
#include "line_statistics.h"
#include "read_request.h"

namespace rtu {

// Identifies the owner of a request; the master hands it back with the outcome.
using Tag = std::uint32_t;

using TimePoint = std::chrono::steady_clock::time_point;

// A good reply to a request.
struct Reply {
  Tag tag = 0;                               // owner of the request
  ReadRequest request;                       // what was asked
  const std::uint16_t* registers = nullptr;  // request.count values, valid during the call
  TimePoint at;                              // the time of the call that completed it
};

// A fault while a request was out.
struct Failure {
  Tag tag = 0;                      // owner of the request
  ReadRequest request;              // what was asked
  Fault fault = Fault::kTimeout;    // what went wrong
  std::uint8_t exception_code = 0;  // the slave's code, for Fault::kException
  unsigned attempt = 1;             // 1 for the first transmission, counting retries
  bool final = false;               // the request is finished (exception, give-up or out of step)
  TimePoint at;                     // the time of the call that found the fault
};

// Where the master writes its frames; the event loop owns the port behind it.
class LineWriter {
 public:
  virtual ~LineWriter() = default;
  // Queues bytes for transmission on the line; now is the time they are sent.
  virtual void Write(TimePoint now, const std::uint8_t* data, std::size_t length) = 0;
};

// Where the master delivers outcomes; requests are told apart by tag.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  // The request got its registers; it is finished.
  virtual void OnReply(const Reply& reply) = 0;
  // A fault; the request is finished only if failure.final.
  virtual void OnFailure(const Failure& failure) = 0;
};

// What a line asks of the Modbus master that serialises the reads of every
// slave on it, whatever frames it: the RTU master (LineMaster) or the Modbus
// TCP one. Pure logic: the event loop passes in the time, the
// bytes it read and its timer expiries, and asks NextDeadline() after every
// call. Callbacks may call Submit() and Cancel().
class Master {
 public:
  using TimePoint = rtu::TimePoint;

  virtual ~Master() = default;

  // Queues a read; false (and nothing queued) if slave or count is out of range.
  virtual bool Submit(Tag tag, std::uint8_t slave, std::uint16_t start, std::uint16_t count) = 0;
  // Forgets the queued requests of tag; one already on the line runs out unreported.
  virtual void Cancel(Tag tag) = 0;

  // Bytes read from the line at now.
  virtual void OnBytes(TimePoint now, const std::uint8_t* data, std::size_t length) = 0;
  // The deadline passed; sends the next request or times out the one on the line.
  virtual void OnTimer(TimePoint now) = 0;
  // When OnTimer wants to be called; nothing if the master has no work.
  virtual std::optional<TimePoint> NextDeadline() const = 0;
  // When the line next needs to read what came: TimePoint::min() while bytes
  // are wanted as they come; later while the rest of a reply under way
  // cannot all be in before then at the line's speed. Never after
  // NextDeadline().
  virtual TimePoint NextRead() const { return TimePoint::min(); }
  // Owner of the request now on the line; nothing while none is or it was cancelled.
  virtual std::optional<Tag> OnLineTag() const = 0;
  // The line was opened anew: bytes of a frame cut short by the loss are gone.
  virtual void OnReopened() {}

  // When the slave may be asked again; TimePoint::min() if it is not held back.
  virtual TimePoint NextPoll(std::uint8_t slave) const = 0;
  // Counters of the line and its slaves.
  virtual const LineStatistics& Statistics() const = 0;
};

}  // namespace rtu
