#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "file_descriptor.h"

namespace serial {

// Opens path for writing, created when missing, at its end when append holds
// (else at its start, not emptied), without waiting for a reader: a FIFO
// nobody reads is refused. Throws std::runtime_error starting with what.
FileDescriptor OpenOutput(const std::string& path, bool append, const std::string& what);

// Writes lines to a descriptor from a bounded queue on a thread of its own, so
// a reader that stalls (a full pipe, a stopped terminal) never holds up the
// caller: a text that does not fit is dropped and its lines counted, and the count is
// reported on standard error once the reader takes text again. A write that
// fails (EPIPE once the reader is gone) is reported once; later lines are
// dropped. Each text is written whole; the texts queued within a millisecond
// of the first (up to 64 KiB), or while the thread wrote, go out together in
// one write.
class QueuedWriter {
 public:
  // What the queue holds at most.
  static constexpr std::size_t kQueueBytes = 1024 * 1024;
  // What the writer takes in one write without waiting for more.
  static constexpr std::size_t kGatherBytes = 64 * 1024;

  // name says what the output is in reports ("event output x.jsonl").
  QueuedWriter(FileDescriptor fd, std::string name);
  // Waits at most a second for the queue to drain, reports what was dropped
  // or is left unwritten, and leaves a writer stuck in a stalled reader
  // behind: it ends with the process.
  ~QueuedWriter();
  QueuedWriter(const QueuedWriter&) = delete;
  QueuedWriter& operator=(const QueuedWriter&) = delete;

  int fd() const;
  // Queues the text, that many lines (counted so when dropped); never blocks.
  void Write(std::string_view text, std::size_t lines = 1);
  // Waits up to `within` for every queued text to be written, or dropped with
  // a failed output; true when the queue is empty.
  bool Drain(std::chrono::milliseconds within);
  // Lines dropped so far: the queue was full or the output failed.
  std::uint64_t Dropped() const;

  // The writer's state, shared with its thread.
  struct Queue;

 private:
  std::shared_ptr<Queue> queue_;
  std::thread writer_;
};

}  // namespace serial
