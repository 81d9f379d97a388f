/*
 * Decides per request whether a reply is dropped, corrupted or preceded by noise; the scheduled
 * silence starts from the count that ReplySent() keeps, so each reply must be reported there.
 */
#include "fault_injector.h"

namespace sim {
namespace {

constexpr int kMaxNoiseBytes = 8;

}  // namespace

FaultInjector::FaultInjector(const FaultSettings& settings, std::uint32_t seed)
    : settings_(settings), decisions_(seed), noise_bytes_(seed ^ 0x9E3779B9u) {}

bool FaultInjector::Silenced(Clock::time_point now) {
  if (!settings_.silence_after || replies_sent_ < *settings_.silence_after) {
    return false;
  }
  // Set once, by the first request after the count is reached, and never cleared, so the silence
  // cannot repeat.
  if (!silence_end_) {
    silence_end_ = now + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(settings_.silence_for_s));
  }
  return now < *silence_end_;
}

ReplyPlan FaultInjector::PlanReply(Clock::time_point now) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Draws lie in [0, 1): rate 0 never drops, rate 1 always does. All three are made whatever the
  // rates are.
  const double drop = unit(decisions_);
  const double corrupt = unit(decisions_);
  const double noise = unit(decisions_);

  ReplyPlan plan;
  const bool silenced = Silenced(now);
  plan.send = drop >= settings_.drop_rate && !silenced;
  plan.corrupt = corrupt < settings_.corrupt_rate;
  if (noise < settings_.noise_rate) {
    std::uniform_int_distribution<int> length(1, kMaxNoiseBytes);
    std::uniform_int_distribution<int> byte(0, 255);
    plan.noise.resize(static_cast<std::size_t>(length(noise_bytes_)));
    for (std::uint8_t& b : plan.noise) {
      b = static_cast<std::uint8_t>(byte(noise_bytes_));
    }
  }
  return plan;
}

}  // namespace sim
