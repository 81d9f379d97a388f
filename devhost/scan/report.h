#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "bus_scan.h"
#include "plan.h"
#include "profile/device_profile.h"

// The scan's words: what it will do, each answer, its progress, its summary.
namespace scan {

// "9600 8N1", "19200 8E2".
std::string FormatName(const serial::LineFormat& format);

// "0.4 s", "28 s", "4 min 10 s".
std::string DurationText(std::chrono::nanoseconds duration);

// "slaves 1-247 at 9600 8N1, time-out 100 ms: 247 reads, about 29 s": every read
// timing out, the longest it takes.
std::string PlanText(const ScanPlan& plan);

// How an answer's probe register reads: by the profile's engine states when
// it has them (null: it has not).
std::string AnswerText(const Answer& answer, const profile::SummaryItem* engine);

// "9600 8N1, slave 37: 36 of 247 reads, about 25 s left".
std::string ProgressText(const ScanPlan& plan, std::size_t done);

// What answered, at which settings, after how long; and a hint when nothing did.
std::string SummaryText(const ScanPlan& plan, const std::vector<Answer>& answers,
                        std::size_t probes_done, std::size_t garbled,
                        std::chrono::nanoseconds took);

// The profile's summary item of the engine state; null when it has none.
const profile::SummaryItem* EngineItem(const profile::DeviceProfile& profile);

}  // namespace scan
