/*
 * Lays out one completed round as a block of text: a heading, the profile's summary of the record,
 * the values, the alarms and the line's counters. The summary, raised and cleared rows are left
 * out when they have nothing to show, while the others are printed each time.
 */
#include "round_view.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "record_summary.h"

namespace {

std::string Join(const std::vector<std::string>& items) {
  if (items.empty()) {
    return "none";
  }
  std::string joined;
  for (const std::string& item : items) {
    joined += (joined.empty() ? "" : ", ") + item;
  }
  return joined;
}

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The record as the device type's profile summarises it. The first item names
// the row in the column where the rows below have their names.
std::string SummaryRow(const RoundView& view) {
  if (view.profile == nullptr) {
    return "";
  }
  // Texts start in column 11, after the indent of 2 and these 9. A label of 4 characters gets 5
  // spaces, and one of 8 or more still gets 1.
  constexpr std::size_t kNameColumn = 9;
  std::string row;
  for (const profile::SummaryText& item : profile::Summarize(*view.profile, view.record)) {
    if (row.empty()) {
      row = "  " + item.label +
            std::string(kNameColumn - std::min(item.label.size(), kNameColumn - 1), ' ');
    } else {
      row += "   " + item.label + " ";
    }
    row += item.text;
  }
  return row.empty() ? row : row + "\n";
}

}  // namespace

std::string FormatRoundView(const RoundView& view) {
  std::ostringstream out;
  out << "device " << view.device_id << "  round " << view.round << "\n";
  out << SummaryRow(view);
  // Two spaces here and the one before each name bring the first value to the same column as the
  // other rows.
  out << "  values  ";
  for (const auto& [name, value] : view.values) {
    out << " " << name << "=" << value;
  }
  out << "\n";
  out << "  alarms   " << Join(view.active_alarms) << "\n";
  if (!view.raised.empty()) {
    out << "  raised   " << Join(view.raised) << "\n";
  }
  if (!view.cleared.empty()) {
    out << "  cleared  " << Join(view.cleared) << "\n";
  }
  const rtu::Counters& c = view.counters;
  // Related faults are added up: 2 timeouts and 1 truncated reply print as "timeouts 3", and
  // framing takes in five kinds.
  out << "  frames   sent " << c.requests_sent << ", received " << c.replies_received
      << ", timeouts " << c.Of(rtu::Fault::kTimeout) + c.Of(rtu::Fault::kTruncated) << ", crc "
      << c.Of(rtu::Fault::kBadCrc) << ", exceptions " << c.Of(rtu::Fault::kException)
      << ", framing "
      << c.Of(rtu::Fault::kWrongSlave) + c.Of(rtu::Fault::kWrongFunction) +
             c.Of(rtu::Fault::kWrongByteCount) + c.Of(rtu::Fault::kGarbage) +
             c.Of(rtu::Fault::kEchoMismatch)
      << ", loss " << Fixed(c.LossPercent(), 1) << " %\n\n";
  return out.str();
}
