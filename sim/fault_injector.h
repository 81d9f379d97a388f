#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "options.h"

// The random and scheduled faults of the relay, decided per request.
namespace sim {

struct ReplyPlan {
  bool send = true;                 // false: the request goes unanswered
  bool corrupt = false;             // flip the reply's last CRC byte
  std::vector<std::uint8_t> noise;  // garbage to send ahead of the reply
};

class FaultInjector {
 public:
  using Clock = std::chrono::steady_clock;

  FaultInjector(const FaultSettings& settings, std::uint32_t seed);

  // Decides one request's reply. The draws per request are fixed, so a seed
  // gives the same faults for the same request sequence.
  ReplyPlan PlanReply(Clock::time_point now);

  void ReplySent() { ++replies_sent_; }

 private:
  bool Silenced(Clock::time_point now);

  FaultSettings settings_;
  std::mt19937 decisions_;
  std::mt19937 noise_bytes_;
  long replies_sent_ = 0;
  std::optional<Clock::time_point> silence_end_;
};

}  // namespace sim
