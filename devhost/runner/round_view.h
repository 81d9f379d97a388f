#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "device_profile.h"
#include "line_statistics.h"

// What the readable view shows of one completed round.
struct RoundView {
  unsigned device_id = 0;
  std::uint64_t round = 0;
  std::vector<unsigned char> record;                        // as published; empty before the first
  const profile::DeviceProfile* profile = nullptr;          // of the device's type
  std::vector<std::pair<std::string, std::string>> values;  // name, value or refusal
  std::vector<std::string> active_alarms;                   // descriptions
  std::vector<std::string> raised;
  std::vector<std::string> cleared;
  rtu::Counters counters;  // the device's slave on its line
};

// The view as lines of text, ending with a blank line.
std::string FormatRoundView(const RoundView& view);
