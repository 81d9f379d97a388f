#pragma once

#include "runtime/null_services.h"

// A host that does nothing but remember the reads the device asked for, so
// harnesses can check the polling cycle's requests.
class CountingServices : public NullServices {
 public:
  int last_read_start = -1;
  int last_read_count = -1;
  int reads = 0;

  int ReadRegisters(SPModbus& /*device*/, int start, int count) override {
    last_read_start = start;
    last_read_count = count;
    ++reads;
    return 0;
  }
};
