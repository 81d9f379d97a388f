#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "serial/line_format.h"

namespace scan {

// A command line the scan refuses; one line, exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScanOptions {
  std::string port;
  std::vector<std::uint8_t> slaves;   // default: 1 to 247
  std::vector<unsigned> bauds{9600};  // each a supported rate
  std::vector<serial::Parity> parities{serial::Parity::kNone};
  std::vector<unsigned> stop_bits{1};
  std::chrono::milliseconds timeout{100};  // per probe, after its request
  bool echo = false;                       // the adapter echoes what it sends
  std::string profile;                     // empty: the one beside the plug-in
  bool help = false;
};

// The arguments after "scan"; throws UsageError.
ScanOptions ParseScanOptions(const std::vector<std::string>& args);

// Every combination of the line settings, in the order given, baud outermost.
std::vector<serial::LineFormat> LineFormats(const ScanOptions& options);

std::string ScanUsage();

}  // namespace scan
