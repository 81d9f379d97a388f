/*
 * Turns service events into console output, either a status screen redrawn whole or a log of
 * stamped lines. Emit hands each event to the On overload for its type, which updates that
 * device's view or a host-wide text and then redraws or logs. Publish events are only stored, and
 * in screen mode so are alarm events: they show at the next redraw. The ValuesEvent overload logs
 * a round from the record and alarms stored so far, so the publish and alarm events of a round
 * have to come before its values.
 */
#include "console_sink.h"

#include <sstream>
#include <utility>
#include <variant>

#include "printable_text.h"
#include "screen_layout.h"
#include "services/wall_time.h"
#include "text_layout.h"

namespace view {
namespace {

// A refused value shows its reason in brackets. A number has the stream's default six significant
// digits, so 49.98 with the unit Hz gives "49.98 Hz". Without a profile, an entry for the name or
// a unit, the number stands alone.
std::string ValueText(const services::NamedValue& named, const profile::DeviceProfile* profile) {
  if (const auto* refused = std::get_if<std::string>(&named.value)) {
    return "(" + *refused + ")";
  }
  std::ostringstream text;
  text << std::get<float>(named.value);
  const profile::ValueInfo* info = profile != nullptr ? profile->Value(named.name) : nullptr;
  if (info != nullptr && !info->unit.empty()) {
    text << " " << info->unit;
  }
  return text.str();
}

}  // namespace

ConsoleSink::ConsoleSink(services::OutputFile& out, const hosting::DeviceProfiles& profiles,
                         const std::map<unsigned, DeviceName>& names, ViewMode mode,
                         TerminalSizeSource size)
    : out_(out), profiles_(profiles), mode_(mode), size_(std::move(size)) {
  // Each configured device gets its view before any event, so the first frame already lists them
  // all.
  for (const auto& [device, name] : names) {
    views_[device].name = name;
  }
}

ConsoleSink::~ConsoleSink() {
  // Set by the first frame only, so in log mode no escape sequence is written here.
  if (drawn_at_) {
    // The cursor shown again, and the terminal's own screen back.
    out_.Write("\x1b[?25h\x1b[?1049l");
  }
}

void ConsoleSink::Resized() {
  // Before the first frame there is no time to draw with: Draw dereferences drawn_at_. A resize
  // keeps the time of the last frame.
  if (drawn_at_) {
    Draw(false);
  }
}

void ConsoleSink::Emit(const services::Event& event) {
  std::visit([this](const auto& kind) { On(kind); }, event);
}

DeviceView& ConsoleSink::View(unsigned device) {
  // A device that was not configured gets its view here at its first event, named for example
  // "device 7". The profile is asked for again at each event while there is none.
  DeviceView& view = views_[device];
  if (view.name.name.empty()) {
    view.name = {"device " + std::to_string(device), "device " + std::to_string(device)};
  }
  if (view.profile == nullptr) {
    view.profile = profiles_.ForDevice(device);
  }
  return view;
}

void ConsoleSink::On(const services::PublishEvent& event) {
  DeviceView& view = View(event.device);
  view.round = event.round;
  view.record = event.record;
  view.last_round = event.time;
}

void ConsoleSink::On(const services::AlarmEvent& event) {
  DeviceView& view = View(event.device);
  const rule_value& change = event.change;
  // A status point goes to status_on and never to alarms. Without a profile no point counts as
  // status, so each change is kept as an alarm.
  const bool status = view.profile != nullptr && view.profile->status_points.count(change.id) > 0;
  if (status) {
    if (change.state) {
      view.status_on.insert(change.id);
    } else {
      view.status_on.erase(change.id);
    }
  } else if (change.state) {
    // The controller's alarm words carry a code; devhost's own analog limits have none.
    view.alarms[change.id] = {change.description, change.code.empty()};
  } else {
    view.alarms.erase(change.id);
  }
  if (mode_ == ViewMode::kLog) {
    const std::string label = PointLabel(view, change.id);
    const std::string what = status ? "status" : change.code.empty() ? "host limit" : "alarm";
    Log(event.time, view.name.title + " " + what + " " + (change.state ? "raised" : "cleared") +
                        ": " + change.description + (label.empty() ? "" : " (" + label + ")"));
  }
}

void ConsoleSink::On(const services::ValuesEvent& event) {
  DeviceView& view = View(event.device);
  // Values are replaced as a whole, so a name missing from this event does not linger from an
  // earlier one.
  view.values.clear();
  for (const services::NamedValue& named : event.values) {
    view.values.emplace_back(named.name, ValueText(named, view.profile));
  }
  view.Sample(event.time, event.counters);
  if (mode_ == ViewMode::kScreen) {
    Redraw(event.time);
  } else if (view.HasCurrentData() && event.round > view.logged_round) {
    // Each round read once; the values of an abandoned cycle add nothing read.
    view.logged_round = event.round;
    for (const std::string& line : RoundLines(view)) {
      Log(event.time, line);
    }
  }
}

void ConsoleSink::On(const services::ErrorEvent& event) {
  const std::string text = std::string(services::ErrorKindName(event.kind)) + ": " + event.message;
  // The stored text carries its own time because the screen shows it long after. The log gets the
  // text without it, since Log stamps each line.
  const std::string stamped = services::LocalClockTime(event.time) + " " + text;
  std::string source = "devhost";
  if (event.device) {
    DeviceView& view = View(*event.device);
    view.last_error = stamped;
    view.last_error_at = event.time;
    source = view.name.title;
  } else {
    host_error_ = stamped;
  }
  if (mode_ == ViewMode::kScreen) {
    Redraw(event.time);
  } else {
    Log(event.time, source + " " + text);
  }
}

void ConsoleSink::On(const services::StateEvent& event) {
  DeviceView& view = View(event.device);
  view.state = event;
  if (mode_ == ViewMode::kScreen) {
    Redraw(event.time);
  } else {
    Log(event.time, view.name.title + " " + StateText(event));
  }
}

void ConsoleSink::On(const services::UpstreamEvent& event) {
  upstream_ = UpstreamText(event);
  if (mode_ == ViewMode::kScreen) {
    Redraw(event.time);
  } else {
    Log(event.time, upstream_);
  }
}

void ConsoleSink::Log(services::WallTime at, const std::string& line) {
  // The line end is added after Printable, which would turn it into \x0a.
  out_.Write(services::IsoLocalTime(at) + " " + Printable(line) + "\n");
}

void ConsoleSink::Redraw(services::WallTime at) {
  // Read before drawn_at_ is set, or the switch to the alternate screen would never be written.
  const bool first = !drawn_at_;
  drawn_at_ = at;
  Draw(first);
}

void ConsoleSink::Draw(bool first) {
  const serial::TerminalSize size = size_();
  ScreenContent content{
      "devhost  " + services::IsoLocalTime(*drawn_at_) + "  (Ctrl-C stops)", {}, {}, *drawn_at_};
  for (const std::string* host_line : {&upstream_, &host_error_}) {
    if (!host_line->empty()) {
      content.host_lines.push_back(*host_line);
    }
  }
  // The map gives the devices in ascending id.
  for (const auto& [device, view] : views_) {
    content.devices.push_back(&view);
  }
  const std::vector<std::string> lines = ScreenLines(content, size);
  // First the alternate screen, the cursor hidden; each row addressed, so
  // nothing scrolls. A full row is not cleared: at the last column that
  // would clear its last character.
  std::string frame = first ? "\x1b[?1049h\x1b[?25l" : "";
  for (std::size_t row = 0; row < lines.size(); ++row) {
    // Terminal rows count from 1, so index 0 goes to row 1.
    frame += "\x1b[" + std::to_string(row + 1) + ";1H" + lines[row];
    if (Columns(lines[row]) < size.columns) {
      frame += "\x1b[K";
    }
  }
  // Clears what a longer earlier frame left below. With 24 lines on 24 rows it must be skipped:
  // the terminal would hold row 25 at row 24 and clear that line.
  if (lines.size() < size.rows) {
    frame += "\x1b[" + std::to_string(lines.size() + 1) + ";1H\x1b[J";
  }
  out_.Write(frame);
}

}  // namespace view
