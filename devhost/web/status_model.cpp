/*
 * Keeps a running picture of the host and its devices and copies it out on request. Fold counts an
 * event and passes it to the On overload for its type, which updates host_ or the entry DeviceFor
 * finds or makes. A publish event leaves the raw record that the next values event reads its
 * summary from, so a round's publish has to be folded before its values. Make joins host_ and the
 * devices into a new snapshot that later folding doesn't touch.
 */
#include "status_model.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "profile/record_decoder.h"

namespace web {
namespace {

constexpr std::chrono::seconds kMinute{60};

std::int64_t MillisSinceEpoch(services::WallTime time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::vector<SummaryReading> Summary(const profile::DeviceProfile& profile,
                                    const std::vector<unsigned char>& record) {
  std::vector<SummaryReading> items;
  // A record of another length can't be decoded with this profile. This also covers a device whose
  // values arrive before its first record.
  if (record.size() != profile.record_size) {
    return items;
  }
  const profile::RecordDecoder decoder(profile, record);
  for (const profile::SummaryItem& item : profile.summary) {
    const profile::RecordField* field = profile.Field(item.field);
    SummaryReading reading{
        item.label, item.field, field->unit, decoder.Stored(*field), decoder.Value(*field), ""};
    // An item with states is shown in words, and a stored number without a name takes the item's
    // otherwise text. For a value item the state stays empty, which is how readers tell the two
    // apart.
    if (!item.states.empty()) {
      const auto named = item.states.find(reading.stored);
      reading.state = named != item.states.end() ? named->second : item.otherwise;
    }
    items.push_back(std::move(reading));
  }
  return items;
}

// The trend's series: the device's values, then the summary's value items.
std::vector<std::string> TrendSeries(const profile::DeviceProfile* profile) {
  // The order here fixes the columns of Trend::numbers. State items are left out, as their numbers
  // are codes and not quantities.
  std::vector<std::string> series;
  if (profile == nullptr) {
    return series;
  }
  for (const profile::ValueInfo& value : profile->values) {
    series.push_back(value.name);
  }
  for (const profile::SummaryItem& item : profile->summary) {
    if (item.states.empty()) {
      series.push_back(item.field);
    }
  }
  return series;
}

}  // namespace

StatusModel::StatusModel(ProfileOf profile_of, std::string version, std::size_t history_bound,
                         std::map<unsigned, std::string> names)
    : profile_of_(std::move(profile_of)), names_(std::move(names)), history_bound_(history_bound) {
  host_.version = std::move(version);
  // A bound of 0 means no history, which also keeps published records from being counted as
  // waiting.
  host_.history = history_bound > 0;
}

void StatusModel::Fold(const services::Event& event) {
  // Counts every event, including the checks, whose On does nothing.
  ++host_.events;
  std::visit([this](const auto& kind) { On(kind); }, event);
}

std::shared_ptr<const Snapshot> StatusModel::Make() const {
  // The devices list in host_ stays empty; the devices are added below from devices_.
  auto snapshot = std::make_shared<Snapshot>(host_);
  snapshot->made = services::WallClock::now();
  // While the file refuses records none is stored and the queue drops the
  // oldest beyond its bound.
  snapshot->history_waiting =
      std::min<std::uint64_t>(queue_told_ + published_since_, history_bound_);
  snapshot->devices.reserve(devices_.size());
  // The map runs in id order, which gives the snapshot its order by id. Copying a status copies
  // only the pointer to its trend.
  for (const auto& [id, device] : devices_) {
    snapshot->devices.push_back(device.status);
    DeviceStatus& status = snapshot->devices.back();
    status.raised.clear();
    for (const auto& [point, raised] : device.raised) {
      status.raised.push_back(raised);
    }
  }
  return snapshot;
}

// A device comes into being with its first event of any kind. The references stay valid when
// others are added, because a std::map doesn't move its entries.
StatusModel::Device& StatusModel::DeviceFor(unsigned id) {
  const auto found = devices_.find(id);
  if (found != devices_.end()) {
    return found->second;
  }
  Device& device = devices_[id];
  device.status.id = id;
  const auto name = names_.find(id);
  device.status.name = name != names_.end() ? name->second : "device " + std::to_string(id);
  device.status.state.device = id;
  const profile::DeviceProfile* profile = profile_of_(id);
  if (profile != nullptr) {
    device.status.device_type = profile->device_type;
  }
  device.trend.series = TrendSeries(profile);
  // An empty trend is set at once, so the pointer is never null for a device in a snapshot.
  device.status.trend = std::make_shared<const Trend>(device.trend);
  return device;
}

void StatusModel::On(const services::PublishEvent& event) {
  Device& device = DeviceFor(event.device);
  device.record = event.record;
  device.status.round = event.round;
  device.status.last_round = event.time;
  // The state event was folded earlier and holds an older round's time, so it is brought up to
  // date here too.
  device.status.state.last_round = event.time;
  if (host_.history) {
    ++published_since_;
  }
}

void StatusModel::On(const services::AlarmEvent& event) {
  Device& device = DeviceFor(event.device);
  const rule_value& change = event.change;
  // A cleared point is removed altogether; erasing one that wasn't raised does nothing.
  if (!change.state) {
    device.raised.erase(change.id);
    return;
  }
  const profile::DeviceProfile* profile = profile_of_(event.device);
  // A point raised again while still raised is overwritten, so its round and since are those of
  // the latest event.
  RaisedPoint& point = device.raised[change.id];
  point.id = change.id;
  point.status = profile != nullptr && profile->status_points.count(change.id) > 0;
  // Uses the status flag set just before: an alarm without a code counts as the host's own limit.
  point.host_limit = !point.status && change.code.empty();
  point.text = change.description;
  point.label = profile != nullptr ? profile->PointLabel(change.id) : "";
  point.round = event.round;
  point.since = event.time;
}

void StatusModel::On(const services::ValuesEvent& event) {
  Device& device = DeviceFor(event.device);
  // Counters are sampled for every event, since frames were sent even in a round that wasn't
  // completed; Read may return early.
  Sample(device, event);
  Read(device, event);
}

void StatusModel::Read(Device& device, const services::ValuesEvent& event) {
  // completed_round starts at 0, so rounds count from 1. After round 7, another event with 7 is
  // passed over and 8 is read.
  if (event.round <= device.completed_round) {
    return;  // a cycle abandoned since: nothing new was read
  }
  // The first completion has nothing to measure from, so five completed rounds give four cycle
  // times.
  if (device.last_completion) {
    device.status.cycles.Add(
        std::chrono::duration<double>(event.time - *device.last_completion).count());
  }
  device.last_completion = event.time;
  device.completed_round = event.round;
  const profile::DeviceProfile* profile = profile_of_(event.device);
  // The list is rebuilt whole, so a value missing from this round doesn't linger from an earlier
  // one.
  device.status.values.clear();
  for (const services::NamedValue& named : event.values) {
    ValueReading reading;
    reading.name = named.name;
    const profile::ValueInfo* info = profile != nullptr ? profile->Value(named.name) : nullptr;
    if (info != nullptr) {
      reading.label = info->label;
      reading.unit = info->unit;
    }
    if (const auto* number = std::get_if<float>(&named.value)) {
      reading.value = *number;
    } else {
      reading.refusal = std::get<std::string>(named.value);
    }
    device.status.values.push_back(std::move(reading));
  }
  device.status.summary =
      profile != nullptr ? Summary(*profile, device.record) : std::vector<SummaryReading>{};
  // Comes after values and summary are filled, because the trend point is taken from them. While
  // the device isn't current no point is added, which leaves a gap in the times.
  if (device.status.Current()) {
    AddTrendPoint(device, event.time);
  }
}

void StatusModel::Sample(Device& device, const services::ValuesEvent& event) {
  // With samples at 0, 30, 60 and 90 seconds, the one at 0 goes and the one at 30 becomes the
  // front, exactly a minute back. During the first minute the front is the first sample, so the
  // window is shorter.
  device.samples.emplace_back(event.time, event.counters);
  // Keep the newest sample a minute or more old, the start of the window.
  while (device.samples.size() > 1 && event.time - device.samples[1].first >= kMinute) {
    device.samples.pop_front();
  }
  device.status.frames = event.counters;
  device.status.frames_last_minute = event.counters.Since(device.samples.front().second);
}

void StatusModel::AddTrendPoint(Device& device, services::WallTime at) {
  Trend& trend = device.trend;
  const std::int64_t now_ms = MillisSinceEpoch(at);
  constexpr std::int64_t kStepMs = std::chrono::milliseconds(Trend::kStep).count();
  // Rounds may come faster than the step; a point less than 10 seconds after the last kept one is
  // dropped.
  if (!trend.times_ms.empty() && now_ms - trend.times_ms.back() < kStepMs) {
    return;
  }
  constexpr std::int64_t kSpanMs = std::chrono::milliseconds(Trend::kSpan).count();
  std::size_t old = 0;
  // Times are oldest first, so counting stops at the first one still in the span; a point exactly
  // an hour old stays.
  while (old < trend.times_ms.size() && now_ms - trend.times_ms[old] > kSpanMs) {
    ++old;
  }
  // Each time owns one row of width numbers, so both lists must be cut together: 2 old times with
  // 5 series remove 10 numbers.
  const std::size_t width = trend.series.size();
  trend.times_ms.erase(trend.times_ms.begin(), trend.times_ms.begin() + static_cast<long>(old));
  trend.numbers.erase(trend.numbers.begin(),
                      trend.numbers.begin() + static_cast<long>(old * width));
  trend.times_ms.push_back(now_ms);
  for (const std::string& name : trend.series) {
    // NaN keeps the row at full width when a value was refused or is absent.
    float number = std::numeric_limits<float>::quiet_NaN();
    for (const ValueReading& value : device.status.values) {
      if (value.name == name && value.value) {
        number = *value.value;
      }
    }
    for (const SummaryReading& item : device.status.summary) {
      if (item.field == name) {
        number = static_cast<float>(item.value);
      }
    }
    trend.numbers.push_back(number);
  }
  // Copied once a step, so a snapshot shares it rather than copying an hour.
  device.status.trend = std::make_shared<const Trend>(trend);
}

void StatusModel::On(const services::HistoryEvent& event) {
  Device& device = DeviceFor(event.device);
  device.status.history_rows = event.rows;
  ++device.status.history_stored;
  device.status.history_last = event.time;
  // The told length takes in the records published before it, so the count starts over: told 5,
  // then three publishes, makes 8 waiting, or the bound if that is lower.
  queue_told_ = event.waiting;
  published_since_ = 0;
}

void StatusModel::On(const services::ErrorEvent& event) {
  // An error without a device is the host's own; only the latest is kept, and it isn't counted by
  // kind.
  if (!event.device) {
    host_.host_error = event;
    return;
  }
  Device& device = DeviceFor(*event.device);
  ++device.status.errors[services::ErrorKindName(event.kind)];
  device.status.last_error = event;
}

void StatusModel::On(const services::StateEvent& event) {
  Device& device = DeviceFor(event.device);
  device.status.state = event;
  // A state event tells the last round as it was when the state changed.
  device.status.state.last_round = device.status.last_round;
}

void StatusModel::On(const services::UpstreamEvent& event) { host_.upstream = event; }

}  // namespace web
