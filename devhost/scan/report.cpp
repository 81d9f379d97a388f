/*
 * Builds the texts a scan shows: the plan before it, a line per answer, progress and a closing
 * summary. The texts share FormatName, DurationText and SlaveList, so settings, times and
 * addresses read alike throughout. Times still to come are the plan's worst case, every remaining
 * probe timing out, while the summary prints the time really taken. EngineItem picks the profile
 * entry that AnswerText uses to put a state into words.
 */
#include "report.h"

#include <cmath>
#include <cstdio>

#include "cli/value_lists.h"
#include "profile/record_summary.h"

namespace scan {
namespace {

constexpr const char* kEngineField = "engine_state";  // the field register 162 is read into

std::string SlaveList(const std::vector<std::uint8_t>& slaves) {
  return cli::RangeText({slaves.begin(), slaves.end()});
}

}  // namespace

std::string FormatName(const serial::LineFormat& format) {
  return std::to_string(format.baud) + " 8" + serial::ParityLetter(format.parity) +
         std::to_string(format.stop_bits);
}

std::string DurationText(std::chrono::nanoseconds duration) {
  const double seconds = std::chrono::duration<double>(duration).count();
  char text[48];
  // The range is chosen before rounding, so 9.96 s prints as "10.0 s" and 119.7 s as "120 s".
  if (seconds < 10) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else if (seconds < 120) {
    std::snprintf(text, sizeof text, "%.0f s", std::round(seconds));
  } else {
    // Rounding to whole seconds before the split keeps the remainder below 60: 179.7 s becomes 180
    // and prints as "3 min 0 s", not "2 min 60 s".
    const long whole = std::lround(seconds);
    std::snprintf(text, sizeof text, "%ld min %ld s", whole / 60, whole % 60);
  }
  return text;
}

std::string PlanText(const ScanPlan& plan) {
  std::string formats;
  for (const serial::LineFormat& format : plan.Formats()) {
    formats += (formats.empty() ? "" : ", ") + FormatName(format);
  }
  return "slave" + std::string(plan.Slaves().size() > 1 ? "s " : " ") + SlaveList(plan.Slaves()) +
         " at " + formats + ", time-out " + std::to_string(plan.Timeout().count()) +
         " ms: " + std::to_string(plan.Size()) + (plan.Size() > 1 ? " reads" : " read") +
         ", about " + DurationText(plan.LongestFrom(0));
}

std::string AnswerText(const Answer& answer, const profile::SummaryItem* engine) {
  std::string text = "slave " + std::to_string(answer.probe.slave) + " at " +
                     FormatName(answer.probe.format) + ": ";
  // Checked before the value, since an exception reply carries no register content. It still
  // proves that a slave is there.
  if (answer.refused) {
    return text + "answers, but refuses register " + std::to_string(kProbeRegister) +
           " (exception " + std::to_string(answer.exception_code) + ")";
  }
  // Without named states the raw number is shown.
  if (engine == nullptr) {
    return text + "register " + std::to_string(kProbeRegister) + " = " +
           std::to_string(answer.value);
  }
  return text + engine->label + " " + profile::StateText(*engine, answer.value);
}

std::string ProgressText(const ScanPlan& plan, std::size_t done) {
  // At(done) would throw once every probe is done, so the end has its own text.
  if (done >= plan.Size()) {
    return std::to_string(plan.Size()) + " of " + std::to_string(plan.Size()) + " reads";
  }
  // Probes run in index order, so the count of finished ones is also the index of the next: after
  // 36 with slaves 1-247, that is slave 37.
  const Probe next = plan.At(done);
  return FormatName(next.format) + ", slave " + std::to_string(next.slave) + ": " +
         std::to_string(done) + " of " + std::to_string(plan.Size()) + " reads, about " +
         DurationText(plan.LongestFrom(done)) + " left";
}

std::string SummaryText(const ScanPlan& plan, const std::vector<Answer>& answers,
                        std::size_t probes_done, std::size_t garbled,
                        std::chrono::nanoseconds took) {
  std::string text;
  if (answers.empty()) {
    text = "no slave answered";
  } else {
    text = std::to_string(answers.size()) + (answers.size() > 1 ? " answers" : " answer") + ":";
    // Groups the answers by line setting in plan order. Slaves 3 and 4 at 9600 8N1 and 7 at 19200
    // 8N1 make one group for each setting, each ended by a semicolon.
    for (const serial::LineFormat& format : plan.Formats()) {
      std::vector<std::uint8_t> slaves;
      for (const Answer& answer : answers) {
        if (answer.probe.format == format) {
          slaves.push_back(answer.probe.slave);
        }
      }
      if (!slaves.empty()) {
        text += " slave" + std::string(slaves.size() > 1 ? "s " : " ") + SlaveList(slaves) +
                " at " + FormatName(format) + ";";
      }
    }
    // Drops the last group's semicolon, as the text goes on with a comma.
    text.pop_back();
  }
  // The two counts differ when the scan ended early.
  text += ", " + std::to_string(probes_done) + " of " + std::to_string(plan.Size()) + " reads in " +
          DurationText(took);
  // Depends on the garbled count alone, so the hint can also stand beside answers.
  if (garbled > 0) {
    text += "; " + std::to_string(garbled) +
            " got bytes that were no reply (another line setting, or noise)";
  }
  return text;
}

const profile::SummaryItem* EngineItem(const profile::DeviceProfile& profile) {
  for (const profile::SummaryItem& item : profile.summary) {
    // An item without states could not name a value, so the search goes on past it. The pointer
    // returned points into `profile` and must not outlive it.
    if (item.field == kEngineField && !item.states.empty()) {
      return &item;
    }
  }
  return nullptr;
}

}  // namespace scan
