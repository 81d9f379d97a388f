/*
 * Renders one snapshot as metrics text. MetricsText makes a single Exposition and hands it in turn
 * to the functions for state, frames, readings, history and upstream, which append to it. Each
 * family is opened with Family and followed by its Sample lines. Family remembers the last name it
 * wrote, so a loop over devices can call it for each device and still get one header, as long as
 * one family is finished before the next begins. Label values pass through Escaped, and numbers
 * through Number.
 */
#include "metrics_text.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "services/json_text.h"

namespace web {
namespace {

// A label value with its backslashes, quotes and newlines escaped.
std::string Escaped(const std::string& text) {
  // Escaping works byte by byte: a"b becomes a\"b, and a line break becomes the two characters \n,
  // so a value can't end its quotes or its line early.
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Ten significant digits without trailing zeros: 0.25 gives 0.25 and 10 gives 10. A present-day
// time in seconds has ten digits before the point, so it comes out as a whole second. The longest
// result, with sign, point and exponent, fits well within the 40 characters.
std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// A metric name part: lower case, anything else than letters and digits as '_'.
std::string NamePart(const std::string& text) {
  // The cast to unsigned char is needed because isalnum and tolower are undefined for negative
  // char values. Each byte gives exactly one character: "Oil-P 1" becomes "oil_p_1".
  std::string out;
  for (const char c : text) {
    out += std::isalnum(static_cast<unsigned char>(c)) != 0
               ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
               : '_';
  }
  return out;
}

// The unit as Prometheus names end: base units spelt out.
std::string UnitSuffix(const std::string& unit) {
  if (unit == "V") {
    return "_volts";
  }
  if (unit == "A") {
    return "_amperes";
  }
  if (unit == "rpm") {
    return "_revolutions_per_minute";
  }
  // Other units go through NamePart, so "kPa" ends the name in "_kpa"; a value without a unit adds
  // nothing.
  return unit.empty() ? "" : "_" + NamePart(unit);
}

// Seconds since the clock's epoch as a double, the form the timestamp metric needs.
double Seconds(services::WallTime time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// Writes the families in order: each HELP and TYPE once, then its samples.
class Exposition {
 public:
  // Compares with the latest family only. Returning to an earlier family after another one would
  // write its header a second time, which the format doesn't allow.
  void Family(const std::string& name, const char* type, const std::string& help) {
    if (name == family_) {
      return;
    }
    family_ = name;
    text_ += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  }
  // The labels come already joined and escaped; without labels the braces are left out too. The
  // name may differ from the family's, as a histogram's _bucket, _sum and _count samples need.
  void Sample(const std::string& name, const std::string& labels, double value) {
    text_ += name + (labels.empty() ? "" : "{" + labels + "}") + " " + Number(value) + "\n";
  }
  std::string Text() const { return text_; }

 private:
  std::string family_;
  std::string text_;
};

// Gives, for example, device="1",name="device 1". The id is digits only, so just the name needs
// escaping.
std::string DeviceLabels(const DeviceStatus& device) {
  return "device=\"" + std::to_string(device.id) + "\",name=\"" + Escaped(device.name) + "\"";
}

// The comma is put in unconditionally, so labels must not be empty. Only the value is escaped; the
// key has to be a valid label name already.
std::string With(const std::string& labels, const std::string& key, const std::string& value) {
  return labels + "," + key + "=\"" + Escaped(value) + "\"";
}

using DeviceMetric = std::function<void(Exposition&, const DeviceStatus&, const std::string&)>;

// One family over every device, so its samples stand together.
void EachDevice(Exposition& out, const Snapshot& snapshot, const DeviceMetric& metric) {
  // The metric function calls Family itself, so with no devices not even the header is written.
  for (const DeviceStatus& device : snapshot.devices) {
    metric(out, device, DeviceLabels(device));
  }
}

// Goes over the devices once per family rather than writing all of a device's metrics together,
// which would split the families.
void StateMetrics(Exposition& out, const Snapshot& snapshot) {
  using services::State;
  EachDevice(out, snapshot, [](Exposition& o, const DeviceStatus& d, const std::string& l) {
    o.Family("devhost_device_state", "gauge",
             "1 for the state the device is in: no data yet, current, stale, no reply, port "
             "lost, stopped");
    // Every state gets a sample, not just the one that applies. When a device goes from current to
    // stale, the current series drops to 0 instead of ending at 1.
    for (const State state : {State::kNoData, State::kCurrent, State::kStale, State::kNoReply,
                              State::kPortLost, State::kStopped}) {
      o.Sample("devhost_device_state", With(l, "state", services::StateName(state)),
               d.state.state == state ? 1 : 0);
    }
  });
  EachDevice(out, snapshot, [](Exposition& o, const DeviceStatus& d, const std::string& l) {
    o.Family("devhost_rounds_total", "counter", "rounds the device completed");
    o.Sample("devhost_rounds_total", l, static_cast<double>(d.round));
  });
  EachDevice(out, snapshot, [](Exposition& o, const DeviceStatus& d, const std::string& l) {
    // A device with no record yet has no sample, rather than a time of 1970. Family stands inside
    // the condition, so the header is also left out until some device has a record.
    if (d.last_round) {
      o.Family("devhost_last_round_timestamp_seconds", "gauge",
               "when the device's last record was read, seconds since 1970");
      o.Sample("devhost_last_round_timestamp_seconds", l, Seconds(*d.last_round));
    }
  });
  EachDevice(out, snapshot, [](Exposition& o, const DeviceStatus& d, const std::string& l) {
    o.Family("devhost_cycle_seconds", "histogram",
             "time from one completed round of the device to its next");
    // The snapshot counts each bucket by itself, but Prometheus wants each to include all lower
    // ones. Counts of 2, 1, 0 are written as 2, 3, 3. The loop ends with the last bound, leaving
    // the bucket above all bounds to the +Inf sample.
    std::uint64_t below = 0;
    for (std::size_t i = 0; i < CycleHistogram::kBounds.size(); ++i) {
      below += d.cycles.counts[i];
      o.Sample("devhost_cycle_seconds_bucket", With(l, "le", Number(CycleHistogram::kBounds[i])),
               static_cast<double>(below));
    }
    // CycleHistogram::Add raises count together with one bucket, so count is the sum of all
    // buckets, including the one above the last bound.
    o.Sample("devhost_cycle_seconds_bucket", With(l, "le", "+Inf"),
             static_cast<double>(d.cycles.count));
    o.Sample("devhost_cycle_seconds_sum", l, d.cycles.sum_s);
    o.Sample("devhost_cycle_seconds_count", l, static_cast<double>(d.cycles.count));
  });
}

void FrameMetrics(Exposition& out, const Snapshot& snapshot) {
  EachDevice(out, snapshot, [](Exposition& o, const DeviceStatus& d, const std::string& l) {
    o.Family("devhost_frames_sent_total", "counter",
             "requests sent to the slave, retries included");
    o.Sample("devhost_frames_sent_total", l, static_cast<double>(d.frames.requests_sent));
  });
  EachDevice(out, snapshot, [](Exposition& o, const DeviceStatus& d, const std::string& l) {
    o.Family("devhost_frames_received_total", "counter", "good replies of the slave");
    o.Sample("devhost_frames_received_total", l, static_cast<double>(d.frames.replies_received));
  });
  EachDevice(out, snapshot, [](Exposition& o, const DeviceStatus& d, const std::string& l) {
    o.Family("devhost_frame_faults_total", "counter",
             "faults while a request to the slave was out, by fault");
    // The index serves both as the fault's enum value and as its place in the counters, so the two
    // must keep the same order. Faults that never happened are written as 0.
    for (std::size_t i = 0; i < rtu::kFaultKinds; ++i) {
      o.Sample("devhost_frame_faults_total",
               With(l, "fault", rtu::FaultName(static_cast<rtu::Fault>(i))),
               static_cast<double>(d.frames.faults[i]));
    }
  });
  EachDevice(out, snapshot, [](Exposition& o, const DeviceStatus& d, const std::string& l) {
    o.Family("devhost_errors_total", "counter", "error events of the device, by kind");
    // Only kinds that have occurred are in the map, so a kind's series starts with its first
    // error; the header is written even when there are none.
    for (const auto& [kind, count] : d.errors) {
      o.Sample("devhost_errors_total", With(l, "kind", kind), static_cast<double>(count));
    }
  });
}

// The readings of current devices: values, summary items, raised points.
void ReadingMetrics(Exposition& out, const Snapshot& snapshot) {
  // Points into the snapshot's own devices, which stay in place while the text is made.
  std::vector<const DeviceStatus*> current;
  for (const DeviceStatus& device : snapshot.devices) {
    if (device.Current()) {
      current.push_back(&device);
    }
  }
  // Without a current device there is nothing to take names from, and the family of raised points
  // is left out as well.
  if (current.empty()) {
    return;
  }
  // The first current device is the model for names, units and the number of items. The others are
  // matched by position, which relies on current devices listing the same items in the same order.
  const DeviceStatus& first = *current.front();
  const std::string prefix = NamePart(first.device_type.empty() ? "device" : first.device_type);
  for (std::size_t v = 0; v < first.values.size(); ++v) {
    const ValueReading& model = first.values[v];
    // Type "igntc", value "battery" and unit "V" make igntc_battery_volts.
    const std::string name = prefix + "_" + NamePart(model.name) + UnitSuffix(model.unit);
    out.Family(name, "gauge",
               (model.label.empty() ? model.name : model.label) +
                   (model.unit.empty() ? "" : " (" + model.unit + ")"));
    for (const DeviceStatus* device : current) {
      // A device with a shorter list, or one that refused the value, gets no sample; a 0 would
      // look like a reading.
      if (v < device->values.size() && device->values[v].value) {
        out.Sample(name, DeviceLabels(*device), *device->values[v].value);
      }
    }
  }
  for (std::size_t s = 0; s < first.summary.size(); ++s) {
    const SummaryReading& model = first.summary[s];
    const std::string name = prefix + "_" + NamePart(model.field) + UnitSuffix(model.unit);
    out.Family(name, "gauge",
               model.label + (model.state.empty() ? "" : ": the stored state number"));
    for (const DeviceStatus* device : current) {
      if (s < device->summary.size()) {
        const SummaryReading& item = device->summary[s];
        // A sample can't hold words, so a state item gives its stored number and a value item its
        // scaled value.
        out.Sample(name, DeviceLabels(*device),
                   item.state.empty() ? item.value : static_cast<double>(item.stored));
      }
    }
  }
  out.Family("devhost_points_raised", "gauge", "alarm and status points raised now, by kind");
  for (const DeviceStatus* device : current) {
    // Both counts start at 0 and are written either way, so a device with nothing raised shows 0
    // and the series goes on when a point clears.
    double alarms = 0;
    double status = 0;
    for (const RaisedPoint& point : device->raised) {
      (point.status ? status : alarms) += 1;
    }
    out.Sample("devhost_points_raised", With(DeviceLabels(*device), "kind", "alarm"), alarms);
    out.Sample("devhost_points_raised", With(DeviceLabels(*device), "kind", "status"), status);
  }
}

void HistoryMetrics(Exposition& out, const Snapshot& snapshot) {
  // A host that stores no history leaves these families out rather than showing zeros.
  if (!snapshot.history) {
    return;
  }
  out.Family("devhost_history_waiting_records", "gauge",
             "records in the history queue, not stored in the file yet");
  // The queue is one for the whole host, hence no device label.
  out.Sample("devhost_history_waiting_records", "", static_cast<double>(snapshot.history_waiting));
  EachDevice(out, snapshot, [](Exposition& o, const DeviceStatus& d, const std::string& l) {
    o.Family("devhost_history_rows", "gauge", "rows the history file keeps of the device");
    o.Sample("devhost_history_rows", l, static_cast<double>(d.history_rows));
  });
  EachDevice(out, snapshot, [](Exposition& o, const DeviceStatus& d, const std::string& l) {
    o.Family("devhost_history_stored_total", "counter", "records of the device stored");
    o.Sample("devhost_history_stored_total", l, static_cast<double>(d.history_stored));
  });
}

void UpstreamMetrics(Exposition& out, const Snapshot& snapshot) {
  // Empty until the first upstream event has been folded.
  if (!snapshot.upstream) {
    return;
  }
  using services::UpstreamState;
  const services::UpstreamEvent& link = *snapshot.upstream;
  // Shared by all samples of the link; the state samples add their own label to it.
  const std::string broker = "broker=\"" + Escaped(link.broker) + "\"";
  out.Family("devhost_mqtt_link_state", "gauge",
             "1 for the state the broker link is in: connected, stalled, down, refused");
  for (const UpstreamState state : {UpstreamState::kConnected, UpstreamState::kStalled,
                                    UpstreamState::kDown, UpstreamState::kRefused}) {
    out.Sample("devhost_mqtt_link_state", With(broker, "state", services::UpstreamStateName(state)),
               link.state == state ? 1 : 0);
  }
  out.Family("devhost_mqtt_outbox_messages", "gauge", "messages waiting for the broker");
  out.Sample("devhost_mqtt_outbox_messages", broker, static_cast<double>(link.queued));
  out.Family("devhost_mqtt_dropped_total", "counter", "messages dropped at the outbox's bound");
  out.Sample("devhost_mqtt_dropped_total", broker, static_cast<double>(link.dropped));
}

}  // namespace

// The Exposition is made anew for each call, so nothing carries over between calls, and all
// numbers come from the one snapshot.
std::string MetricsText(const Snapshot& snapshot) {
  Exposition out;
  // The value is a constant 1; the information is in the version label.
  out.Family("devhost_build_info", "gauge", "the running devhost's version");
  out.Sample("devhost_build_info", "version=\"" + Escaped(snapshot.version) + "\"", 1);
  out.Family("devhost_events_total", "counter", "events the host made");
  out.Sample("devhost_events_total", "", static_cast<double>(snapshot.events));
  StateMetrics(out, snapshot);
  FrameMetrics(out, snapshot);
  ReadingMetrics(out, snapshot);
  HistoryMetrics(out, snapshot);
  UpstreamMetrics(out, snapshot);
  return out.Text();
}

}  // namespace web
