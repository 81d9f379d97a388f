#pragma once

namespace cli {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, as
// daemons do at start, so that no file the program opens later lands there,
// where a library's stray close or write to "standard output" would hit it.
void OpenStandardDescriptors();

}  // namespace cli
