#pragma once

#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

#include "file_descriptor.h"

namespace serial {

// Blocks `signals` in the calling thread (and the threads it starts later) and
// returns a non-blocking signalfd that turns readable when one arrives, so an
// event loop waits for them beside its descriptors. Throws std::system_error.
FileDescriptor WatchStopSignals(std::initializer_list<int> signals);

// A program's stop signals from its first moment: blocked and taken through
// fd() as WatchStopSignals does. Until the program's loop takes them over, a
// thread of its own watches: a stop signal then ends the process at once
// through `end_process` with status 0 (serial::EndProcess clears every port's
// exclusive mode first), after "<program>: stopped by SIGTERM while starting"
// on standard error, whatever the program is doing or waiting for.
class StopSignals {
 public:
  using EndProcess = void (*)(int status);

  // Throws std::system_error.
  StopSignals(std::string program, std::initializer_list<int> signals, EndProcess end_process);
  ~StopSignals();  // takes over
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int fd() const { return fd_.get(); }

  // From now on the caller takes the signals from fd(); one that arrived
  // while it took over is left there for it. Only the first call does anything.
  void TakeOver();

 private:
  void WatchWhileStarting();

  std::string program_;
  EndProcess end_process_;
  FileDescriptor fd_;
  FileDescriptor wake_;  // an eventfd: readable once the caller takes over
  std::mutex mutex_;
  bool taken_over_ = false;  // guarded by mutex_
  std::thread watch_;
};

}  // namespace serial
