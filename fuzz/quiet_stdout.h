#pragma once

#include <iostream>

// The device writes diagnostic lines to std::cout each round; a fuzzer runs
// millions of rounds, so they are discarded.
inline void SilenceStdout() { std::cout.rdbuf(nullptr); }
