/*
 * Turns what is known of one device into text, for the screen and for the log. ScreenBlock builds
 * a block whose height does not depend on the device's state: a section with nothing to show still
 * reserves its lines, so a change to one branch needs the same count in the other. RoundLines
 * gives the same facts as lines of free length. Both draw on the small text helpers here and on
 * the counters that Sample keeps.
 */
#include "device_view.h"

#include <algorithm>
#include <cstdio>

#include "printable_text.h"
#include "profile/record_summary.h"
#include "services/wall_time.h"
#include "text_layout.h"

namespace view {

namespace {

constexpr std::chrono::seconds kMinute{60};

// The block's layout: the labels' indent, the width of a value's cell, the
// lines of the alarms and of the last error, and the longest state and
// frame counters in columns, which take one line or more by the width.
constexpr std::size_t kIndent = 2;
// Includes at least one blank after the text, so a value has 37 columns.
constexpr std::size_t kCell = 38;
constexpr std::size_t kAlarmLines = 2;
constexpr std::size_t kErrorLines = 2;
constexpr std::size_t kStateColumns = 100;
constexpr std::size_t kFramesColumns = 66;
// The width of the labels ScreenBlock passes to FixedLines, such as "  state       ". A change to
// those labels has to change this too.
constexpr std::size_t kLabelColumns = 14;

// The lines a field of at most `longest` columns takes after its label.
std::size_t FieldLines(std::size_t longest, std::size_t width) {
  // Rounds up and stops at two lines. At width 80 the room is 66 columns: 100 columns take 2 lines
  // and 66 take 1, while at width 79 those 66 take 2. A width of 14 or less counts as room for one
  // column, which avoids a wrapped subtraction and a division by zero.
  const std::size_t room = width > kLabelColumns ? width - kLabelColumns : 1;
  return std::min<std::size_t>(2, (longest + room - 1) / room);
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string FramesText(const rtu::Counters& c) {
  return "sent " + std::to_string(c.requests_sent) + ", received " +
         std::to_string(c.replies_received) + ", timeouts " + std::to_string(c.Timeouts()) +
         ", crc " + std::to_string(c.Of(rtu::Fault::kBadCrc)) + ", exceptions " +
         std::to_string(c.Of(rtu::Fault::kException)) + ", framing " + std::to_string(c.Framing()) +
         ", loss " + Fixed(c.LossPercent(), 1) + " %";
}

// The same in fewer columns, for the screen.
std::string ShortFramesText(const rtu::Counters& c) {
  // Takes a total or a difference of two counters alike; ScreenBlock passes both.
  return "sent " + std::to_string(c.requests_sent) + "  recv " +
         std::to_string(c.replies_received) + "  timeout " + std::to_string(c.Timeouts()) +
         "  crc " + std::to_string(c.Of(rtu::Fault::kBadCrc)) + "  exc " +
         std::to_string(c.Of(rtu::Fault::kException)) + "  frame " + std::to_string(c.Framing()) +
         "  loss " + Fixed(c.LossPercent(), 1) + " %";
}

std::string Summary(const DeviceView& view) {
  std::string row;
  // Items stand three blanks apart. The row is empty without a profile, as SummaryItems then gives
  // nothing.
  for (const auto& [label, text] : SummaryItems(view)) {
    row += (row.empty() ? "" : "   ") + label + " " + text;
  }
  return row;
}

// "label value unit", the label from the profile.
std::vector<std::string> ValueItems(const DeviceView& view) {
  std::vector<std::string> items;
  for (const auto& [name, value] : view.values) {
    // The configured name stays when there is no profile or its label is empty.
    std::string label = name;
    if (view.profile != nullptr) {
      for (const profile::ValueInfo& info : view.profile->values) {
        if (info.name == name && !info.label.empty()) {
          label = info.label;
        }
      }
    }
    items.push_back(label + " " + value);
  }
  return items;
}

std::string StatusText(const DeviceView& view) {
  std::string text;
  // The set is sorted, so points are listed by id and not by when they came on. A point without a
  // label shows its id.
  for (const std::string& id : view.status_on) {
    const std::string label = PointLabel(view, id);
    text += (text.empty() ? "" : ", ") + (label.empty() ? id : label);
  }
  return text.empty() ? "none" : text;
}

// The controller's text with the profile's English label beside it.
std::vector<std::string> AlarmItems(const DeviceView& view) {
  std::vector<std::string> items;
  for (const auto& [id, raised] : view.alarms) {
    const std::string label = PointLabel(view, id);
    std::string item = raised.description;
    // The label is left out when it equals the description, so the same words do not stand twice.
    if (!label.empty() && label != raised.description) {
      item += " (" + label + ")";
    }
    if (raised.host_limit) {
      item += " [host limit]";
    }
    items.push_back(item);
  }
  return items;
}

std::string Join(const std::vector<std::string>& items, const char* separator) {
  std::string joined;
  for (const std::string& item : items) {
    // The separator is left out while nothing has been joined yet. An empty list gives "none".
    joined += (joined.empty() ? "" : separator) + item;
  }
  return joined.empty() ? "none" : joined;
}

}  // namespace

bool DeviceView::NeedsAttention(services::WallTime now) const {
  // An error exactly 60 seconds old no longer counts.
  return !HasCurrentData() || (last_error_at && now - *last_error_at < kMinute);
}

// Expects times that do not go back, as the window is trimmed from the front only. With samples at
// 0, 20, 40 and 60 seconds, one at 80 drops the sample at 0, because the one at 20 is already a
// minute old; the one at 20 stays, because the next is only 40 seconds old. The newest sample is
// never dropped.
void DeviceView::Sample(services::WallTime at, const rtu::Counters& counters) {
  samples.push_back({at, counters});
  // Keep the newest sample a minute or more old, the start of the window.
  while (samples.size() > 1 && at - samples[1].at >= kMinute) {
    samples.pop_front();
  }
}

std::string PointLabel(const DeviceView& view, const std::string& id) {
  return view.profile != nullptr ? view.profile->PointLabel(id) : "";
}

std::string StateText(const services::StateEvent& state) {
  std::string text = services::StateName(state.state);
  if (state.since) {
    text += " since " + services::LocalClockTime(*state.since);
  }
  // The abandoned cycles and the next try are told only for a device that does not reply.
  if (state.state == services::State::kNoReply) {
    text += ", " + std::to_string(state.cycles_abandoned) +
            (state.cycles_abandoned == 1 ? " cycle" : " cycles") + " abandoned";
    if (state.next_try_s) {
      text += ", next try in " + Fixed(*state.next_try_s, 0) + " s";
    }
  }
  if (state.port_back) {
    text += ", port back at " + services::LocalClockTime(*state.port_back);
  }
  // Left out for a current device, for which ScreenBlock adds the round and its time itself.
  if (state.last_round && state.state != services::State::kCurrent) {
    text += ", last round " + services::LocalClockTime(*state.last_round);
  }
  return text;
}

std::string UpstreamText(const services::UpstreamEvent& event) {
  std::string text = "upstream " + event.broker + " " + services::UpstreamStateName(event.state);
  if (!event.message.empty()) {
    text += ": " + event.message;
  }
  text += " (" + std::to_string(event.queued) + " queued, " + std::to_string(event.dropped) +
          " dropped";
  if (event.unconfirmed_s) {
    // The cast drops a fraction of a second instead of rounding it.
    text += ", oldest unconfirmed " + std::to_string(static_cast<long long>(*event.unconfirmed_s)) +
            " s";
  }
  return text + ")";
}

std::vector<std::pair<std::string, std::string>> SummaryItems(const DeviceView& view) {
  std::vector<std::pair<std::string, std::string>> items;
  if (view.profile != nullptr) {
    // Runs before the first record too, with view.record still empty, since the table on the
    // screen asks for the items of each device.
    for (const profile::SummaryText& item : profile::Summarize(*view.profile, view.record)) {
      items.emplace_back(item.label, item.text);
    }
  }
  return items;
}

std::vector<std::string> ScreenBlock(const DeviceView& view, std::size_t width) {
  std::vector<std::string> lines{FitColumns(Printable(view.name.title), width)};
  const auto add = [&lines](const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
  };
  std::string state = StateText(view.state);
  if (view.HasCurrentData() && view.last_round) {
    state += ", round " + std::to_string(view.round) + " at " +
             services::LocalClockTime(*view.last_round);
  }
  add(FixedLines("  state       ", state, width, FieldLines(kStateColumns, width)));
  // At width 80 this is (80 - 2) / 38 = 2 columns, so five values take 3 rows. The inner min keeps
  // a width below the indent from wrapping round, and one column is the least.
  const std::size_t columns = std::max<std::size_t>(1, (width - std::min(width, kIndent)) / kCell);
  // Counted from the profile and not from the values that came, so the height holds when some are
  // missing. Without a profile no value rows are shown.
  const std::size_t value_count = view.profile != nullptr ? view.profile->values.size() : 0;
  const std::size_t value_rows = (value_count + columns - 1) / columns;
  if (view.HasCurrentData()) {
    add(FixedLines("  ", Summary(view), width, 1));
    add(FixedLines("  status      ", StatusText(view), width, 1));
    const std::vector<std::string> values = ValueItems(view);
    for (std::size_t row = 0; row < value_rows; ++row) {
      std::string line(kIndent, ' ');
      for (std::size_t column = 0; column < columns; ++column) {
        // Filled row by row: with 2 columns, row 1 starts at values[2].
        const std::size_t at = row * columns + column;
        if (at < values.size()) {
          const std::string cell = FitColumns(Printable(values[at]), kCell - 1);
          // The cell has at most 37 columns here, so the padding is at least one blank and the
          // subtraction cannot wrap.
          line += cell + std::string(kCell - Columns(cell), ' ');
        }
      }
      // Trailing blanks go. For a row without values find_last_not_of gives npos, and npos + 1 is
      // 0, so the line becomes empty.
      lines.push_back(FitColumns(line.substr(0, line.find_last_not_of(' ') + 1), width));
    }
    add(FixedLines("  alarms      ", Join(AlarmItems(view), "; "), width, kAlarmLines));
  } else {
    lines.push_back(FitColumns(
        view.last_round ? "  (no current data: values are not shown)" : "  (no record read yet)",
        width));
    // As many lines as the values take, so nothing below moves.
    lines.resize(lines.size() + 1 + value_rows + kAlarmLines);
  }
  const std::size_t frame_lines = FieldLines(kFramesColumns, width);
  if (view.samples.empty()) {
    // Twice the lines, for the last minute and the total.
    lines.resize(lines.size() + 2 * frame_lines);
  } else {
    const rtu::Counters& now = view.samples.back().counters;
    // The newest counters against the oldest kept. With a single sample both are the same one.
    add(FixedLines("  last min    ", ShortFramesText(now.Since(view.samples.front().counters)),
                   width, frame_lines));
    add(FixedLines("  in total    ", ShortFramesText(now), width, frame_lines));
  }
  if (view.last_error.empty()) {
    lines.resize(lines.size() + kErrorLines);
  } else {
    add(FixedLines("  last error  ", view.last_error, width, kErrorLines));
  }
  return lines;
}

// Nothing is cut or escaped here; ConsoleSink::Log passes each line through Printable. The frame
// counts are the newest totals, not those of the last minute.
std::vector<std::string> RoundLines(const DeviceView& view) {
  std::vector<std::string> lines;
  lines.push_back(view.name.title + " round " + std::to_string(view.round) + ": " + Summary(view));
  lines.push_back(view.name.title + " values: " + Join(ValueItems(view), ", "));
  lines.push_back(view.name.title + " status: " + StatusText(view));
  lines.push_back(view.name.title + " alarms: " + Join(AlarmItems(view), "; "));
  if (!view.samples.empty()) {
    lines.push_back(view.name.title + " frames: " + FramesText(view.samples.back().counters));
  }
  return lines;
}

}  // namespace view
