#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "io/queued_writer.h"

namespace services {

// Where the host writes its view or its events: a file it opened, or
// standard output, written from a bounded queue (see serial::QueuedWriter),
// so a reader that stalls or goes never holds up polling.
class OutputFile {
 public:
  // Opens the file to append to, so a restart keeps what was written, and
  // without waiting for a reader: a FIFO nobody reads is refused. Throws
  // std::runtime_error naming the path.
  explicit OutputFile(const std::string& path);
  // Takes over an open descriptor, closed with the object; name says what it
  // is in messages.
  OutputFile(int fd, const std::string& name);

  // The descriptor written to, to tell which file it is.
  int fd() const { return writer_.fd(); }
  // Queues the text, that many whole lines; never blocks.
  void Write(std::string_view text, std::size_t lines = 1) { writer_.Write(text, lines); }
  // Waits up to `within` for the queue to be written; see serial::QueuedWriter.
  bool Drain(std::chrono::milliseconds within) { return writer_.Drain(within); }

 private:
  serial::QueuedWriter writer_;
};

}  // namespace services
