#include "device_view.h"

#include <algorithm>
#include <cstdio>

#include "profile/record_summary.h"
#include "services/wall_time.h"

namespace view {

namespace {

constexpr std::chrono::seconds kMinute{60};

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
  return "sent " + std::to_string(c.requests_sent) + "  recv " +
         std::to_string(c.replies_received) + "  timeout " + std::to_string(c.Timeouts()) +
         "  crc " + std::to_string(c.Of(rtu::Fault::kBadCrc)) + "  exc " +
         std::to_string(c.Of(rtu::Fault::kException)) + "  frame " + std::to_string(c.Framing()) +
         "  loss " + Fixed(c.LossPercent(), 1) + " %";
}

std::string Summary(const DeviceView& view) {
  if (view.profile == nullptr) {
    return "";
  }
  std::string row;
  for (const profile::SummaryText& item : profile::Summarize(*view.profile, view.record)) {
    row += (row.empty() ? "" : "   ") + item.label + " " + item.text;
  }
  return row;
}

// "label value unit", the label from the profile.
std::vector<std::string> ValueItems(const DeviceView& view) {
  std::vector<std::string> items;
  for (const auto& [name, value] : view.values) {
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
    joined += (joined.empty() ? "" : separator) + item;
  }
  return joined.empty() ? "none" : joined;
}

// Bytes of the UTF-8 character starting with lead, and the columns it takes.
std::pair<std::size_t, std::size_t> Character(unsigned char lead) {
  if (lead < 0x80) {
    return {1, 1};
  }
  if (lead >= 0xF0) {
    return {4, 2};
  }
  if (lead >= 0xE0) {
    // E3 to E9 and EA to ED cover the CJK blocks and full-width forms.
    return {3, lead >= 0xE3 && lead <= 0xED ? 2 : 1};
  }
  return {2, 1};
}

}  // namespace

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
    text += ", oldest unconfirmed " + std::to_string(static_cast<long long>(*event.unconfirmed_s)) +
            " s";
  }
  return text + ")";
}

std::vector<std::string> ScreenBlock(const DeviceView& view, std::size_t width) {
  std::vector<std::string> lines;
  lines.push_back(view.name);
  lines.push_back("  state       " + StateText(view.state));
  lines.push_back("  last round  " + (view.last_round
                                          ? services::LocalClockTime(*view.last_round) +
                                                " (round " + std::to_string(view.round) + ")"
                                          : std::string("none yet")));
  if (!view.HasCurrentData()) {
    lines.push_back(view.last_round ? "  (no current data: values are not shown)"
                                    : "  (no record read yet)");
  } else {
    lines.push_back("  " + Summary(view));
    lines.push_back("  status      " + StatusText(view));
    const std::vector<std::string> values = ValueItems(view);
    constexpr std::size_t kColumn = 38;
    for (std::size_t i = 0; i < values.size(); i += 2) {
      std::string row = "  " + FitColumns(values[i], kColumn - 1);
      if (i + 1 < values.size()) {
        row += std::string(kColumn - std::min(kColumn - 1, row.size() - 2), ' ') + values[i + 1];
      }
      lines.push_back(row);
    }
    lines.push_back("  alarms      " + Join(AlarmItems(view), "; "));
  }
  if (!view.samples.empty()) {
    const rtu::Counters& now = view.samples.back().counters;
    lines.push_back("  last min    " + ShortFramesText(now.Since(view.samples.front().counters)));
    lines.push_back("  in total    " + ShortFramesText(now));
  }
  for (std::string& line : lines) {
    line = FitColumns(line, width);
  }
  // The error wraps onto a second line rather than losing its end.
  if (!view.last_error.empty()) {
    const std::string indent(14, ' ');
    const std::string first = FitColumns("  last error  " + view.last_error, width);
    lines.push_back(first);
    const std::string rest = ("  last error  " + view.last_error).substr(first.size());
    if (!rest.empty()) {
      lines.push_back(FitColumns(indent + rest, width));
    }
  }
  return lines;
}

std::vector<std::string> RoundLines(const DeviceView& view) {
  std::vector<std::string> lines;
  lines.push_back(view.name + " round " + std::to_string(view.round) + ": " + Summary(view));
  lines.push_back(view.name + " values: " + Join(ValueItems(view), ", "));
  lines.push_back(view.name + " status: " + StatusText(view));
  lines.push_back(view.name + " alarms: " + Join(AlarmItems(view), "; "));
  if (!view.samples.empty()) {
    lines.push_back(view.name + " frames: " + FramesText(view.samples.back().counters));
  }
  return lines;
}

std::string FitColumns(const std::string& text, std::size_t width) {
  std::size_t columns = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto [bytes, wide] = Character(static_cast<unsigned char>(text[at]));
    if (columns + wide > width) {
      break;
    }
    columns += wide;
    at += bytes;
  }
  return text.substr(0, std::min(at, text.size()));
}

}  // namespace view
