#pragma once

#include <initializer_list>

#include "file_descriptor.h"

namespace serial {

// Blocks `signals` in the calling thread (and the threads it starts later) and
// returns a non-blocking signalfd that turns readable when one arrives, so an
// event loop waits for them beside its descriptors. Throws std::system_error.
FileDescriptor WatchStopSignals(std::initializer_list<int> signals);

// The next signal waiting on such a descriptor, taken from it; 0 when none is.
int TakeSignal(const FileDescriptor& signals);

}  // namespace serial
