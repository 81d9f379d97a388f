#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <string>

#include "host_api.h"

class SMDController;

// Strings, vectors and maps cross the host boundary in libstdc++'s layout
// with the C++11 string (GCC's default since 5). Our choice: a host built
// with the old copy-on-write string needs the plug-in built the same way.
#if defined(_GLIBCXX_USE_CXX11_ABI) && !_GLIBCXX_USE_CXX11_ABI
#error "the host boundary is declared with libstdc++'s C++11 std::string"
#endif

// One threshold result gathered by the host while a round completes. The four
// strings are the host's; the plain fields after them are our choice. The
// plug-in's inline rule_values.size() and clear() step by sizeof(rule_value)
// and destroy the strings in place, so both must match the real host's.
struct rule_value {
  std::string id;
  std::string code;
  std::string category;
  std::string description;
  float value = 0.0F;
  int level = 0;
  unsigned short seq = 0;
  bool state = false;
};

enum EnumParity { PARITY_NONE = 0, PARITY_ODD = 1, PARITY_EVEN = 2 };

// Seven-byte local time stamp: year (little-endian, 2 bytes), month 1-12,
// day 1-31, hour, minute, second.
struct ttime {
  unsigned char bytes[7];
};
static_assert(sizeof(ttime) == 7, "time stamp is seven bytes");

SMD_HOST_API ttime get_ttime(boost::posix_time::ptime t);
