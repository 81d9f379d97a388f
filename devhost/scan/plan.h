#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "serial/line_format.h"

// What a bus scan tries: every slave address at every line setting.
namespace scan {

// The register every probe reads: the engine state, which every controller has.
inline constexpr std::uint16_t kProbeRegister = 162;

// One read of the scan.
struct Probe {
  serial::LineFormat format;
  std::uint8_t slave = 0;
};

class ScanPlan {
 public:
  // Neither list may be empty; throws std::invalid_argument.
  ScanPlan(std::vector<serial::LineFormat> formats, std::vector<std::uint8_t> slaves,
           std::chrono::milliseconds timeout);

  std::size_t Size() const { return formats_.size() * slaves_.size(); }
  // Line settings outermost, so the port is set once per setting.
  Probe At(std::size_t index) const;

  const std::vector<serial::LineFormat>& Formats() const { return formats_; }
  const std::vector<std::uint8_t>& Slaves() const { return slaves_; }
  std::chrono::milliseconds Timeout() const { return timeout_; }

  // From sending a probe at `format` to its time-out: the request, the reply
  // it waits for and the time-out itself.
  std::chrono::nanoseconds Wait(const serial::LineFormat& format) const;
  // The longest time probes `from` to the end take: each silent, with the
  // inter-frame silence between one and the next.
  std::chrono::nanoseconds LongestFrom(std::size_t from) const;

 private:
  std::vector<serial::LineFormat> formats_;
  std::vector<std::uint8_t> slaves_;
  std::chrono::milliseconds timeout_;
};

}  // namespace scan
