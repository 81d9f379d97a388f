/*
 * Renders a snapshot as the JSON bodies of the API. Small helpers each build one part of a device,
 * and DeviceText joins them; DevicesJson and DeviceJson both go through DeviceText, so a device
 * looks the same in the list and alone. TrendJson stands apart and turns each device's stored
 * trend rows into one array per series. The functions only read the snapshot they are given and
 * share no state. Parts that are already JSON text, such as arrays, go in through AddRaw, the
 * others through Add.
 */
#include "api_json.h"

#include <vector>

#include "services/json_lines_sink.h"
#include "services/json_text.h"
#include "services/wall_time.h"

namespace web {
namespace {

using services::JsonArray;
using services::JsonObjectText;

// Used for both the last minute and the time since start, so the two objects have the same keys
// and can be compared field by field.
JsonObjectText FramesJson(const rtu::Counters& counters) {
  JsonObjectText frames;
  frames.Add("sent", counters.requests_sent)
      .Add("received", counters.replies_received)
      .Add("timeouts", counters.Timeouts())
      .Add("crc", counters.Of(rtu::Fault::kBadCrc))
      .Add("exceptions", counters.Of(rtu::Fault::kException))
      .Add("framing", counters.Framing());
  return frames;
}

// One entry per reading, keyed by its name. A client tells a good reading from a refused one by
// the keys present: "value" with "unit", or "error"; "label" comes with both.
JsonObjectText ValuesJson(const DeviceStatus& device) {
  JsonObjectText values;
  for (const ValueReading& reading : device.values) {
    JsonObjectText value;
    if (reading.value) {
      value.Add("value", *reading.value).Add("unit", reading.unit);
    } else {
      value.Add("error", reading.refusal);
    }
    values.Add(reading.name, value.Add("label", reading.label));
  }
  return values;
}

// Keyed by the label, unlike ValuesJson, which keys by name; the field name goes inside the entry
// instead.
JsonObjectText SummaryJson(const DeviceStatus& device) {
  JsonObjectText summary;
  for (const SummaryReading& item : device.summary) {
    JsonObjectText entry;
    entry.Add("field", item.field);
    // An empty state marks a plain number with a unit. Otherwise the entry carries the stored
    // value with its state text, and no unit.
    if (item.state.empty()) {
      // Narrowed to float, so digits beyond a float's precision do not reach the client.
      entry.Add("value", static_cast<float>(item.value)).Add("unit", item.unit);
    } else {
      entry.Add("value", item.stored).Add("state", item.state);
    }
    summary.Add(item.label, entry);
  }
  return summary;
}

// As the MQTT point payload has it, for a point raised now.
std::string PointsJson(const DeviceStatus& device) {
  // Each item is rendered to text at once, because JsonArray joins finished JSON texts. The result
  // is therefore raw JSON too, and the caller must add it with AddRaw.
  std::vector<std::string> points;
  for (const RaisedPoint& point : device.raised) {
    JsonObjectText item;
    item.Add("time", services::IsoLocalTime(point.since))
        .Add("round", point.round)
        .Add("id", point.id)
        .Add("kind", point.status ? "status" : "alarm")
        .Add("state", "raised")
        .Add("text", point.text)
        .Add("label", point.label)
        .Add("host_limit", point.host_limit);
    points.push_back(item.Text());
  }
  return JsonArray(points);
}

// Serves a device's last error and the host's own error alike.
JsonObjectText ErrorJson(const services::ErrorEvent& error) {
  JsonObjectText object;
  object.Add("time", services::IsoLocalTime(error.time))
      .Add("kind", services::ErrorKindName(error.kind))
      .Add("message", error.message);
  return object;
}

std::string DeviceText(const DeviceStatus& device) {
  JsonObjectText object;
  object.Add("device", device.id).Add("name", device.name).Add("device_type", device.device_type);
  object.Add("time", services::IsoLocalTime(device.state.time));
  services::AddStateFields(object, device.state);
  object.Add("round", device.round);
  // When the state is not current the three keys are left out, not sent empty. An empty "points"
  // array thus means that the device is current and has nothing raised.
  if (device.Current()) {
    object.Add("values", ValuesJson(device))
        .Add("summary", SummaryJson(device))
        .AddRaw("points", PointsJson(device));
  }
  // Frame counts, errors and history follow whatever the state is, so a device that stopped
  // answering can still be diagnosed.
  object.Add("frames", JsonObjectText()
                           .Add("last_minute", FramesJson(device.frames_last_minute))
                           .Add("since_start", FramesJson(device.frames)));
  // Stays in the object as an empty one when no error was counted, while "last_error" is left out
  // when there is none.
  JsonObjectText errors;
  for (const auto& [kind, count] : device.errors) {
    errors.Add(kind, count);
  }
  object.Add("errors", errors);
  if (device.last_error) {
    object.Add("last_error", ErrorJson(*device.last_error));
  }
  JsonObjectText history;
  history.Add("rows", device.history_rows).Add("stored", device.history_stored);
  if (device.history_last) {
    history.Add("last", services::IsoLocalTime(*device.history_last));
  }
  return object.Add("history", history).Text();
}

}  // namespace

std::string DevicesJson(const Snapshot& snapshot) {
  std::vector<std::string> devices;
  for (const DeviceStatus& device : snapshot.devices) {
    devices.push_back(DeviceText(device));
  }
  JsonObjectText object;
  object.Add("time", services::IsoLocalTime(snapshot.made))
      .Add("version", snapshot.version)
      .AddRaw("devices", JsonArray(devices));
  // The key is missing when the snapshot holds no upstream event, so clients must test for it.
  if (snapshot.upstream) {
    const services::UpstreamEvent& link = *snapshot.upstream;
    JsonObjectText upstream;
    upstream.Add("time", services::IsoLocalTime(link.time))
        .Add("broker", link.broker)
        .Add("state", services::UpstreamStateName(link.state));
    if (!link.message.empty()) {
      upstream.Add("message", link.message);
    }
    object.Add("upstream", upstream.Add("queued", link.queued).Add("dropped", link.dropped));
  }
  // Not the same shape as a device's "history": here it tells whether history is enabled and what
  // is waiting, there the rows, the stored count and the last time.
  JsonObjectText history;
  history.Add("enabled", snapshot.history).Add("waiting", snapshot.history_waiting);
  object.Add("history", history);
  if (snapshot.host_error) {
    object.Add("host_error", ErrorJson(*snapshot.host_error));
  }
  return object.Text();
}

// An unknown id gives no text at all, which lets the caller choose its own answer for it.
std::optional<std::string> DeviceJson(const Snapshot& snapshot, unsigned id) {
  const DeviceStatus* device = snapshot.Device(id);
  if (device == nullptr) {
    return std::nullopt;
  }
  return DeviceText(*device);
}

std::string TrendJson(const Snapshot& snapshot) {
  std::vector<std::string> devices;
  for (const DeviceStatus& device : snapshot.devices) {
    // The pointer is followed as it is, so each device in a snapshot must have a trend, even one
    // without rows.
    const Trend& trend = *device.trend;
    std::vector<std::string> times;
    for (const std::int64_t time : trend.times_ms) {
      times.push_back(std::to_string(time));
    }
    JsonObjectText series;
    const std::size_t width = trend.series.size();
    // The numbers lie row by row, one row per time, but the client gets them series by series, so
    // the walk goes down one column at a time. Each array then has as many entries as "times_ms",
    // and equal positions belong together.
    for (std::size_t column = 0; column < width; ++column) {
      std::vector<std::string> numbers;
      for (std::size_t row = 0; row < trend.times_ms.size(); ++row) {
        // With 3 series, row 2 of column 1 is at 2 * 3 + 1 = 7. The numbers must therefore hold
        // times * series entries.
        numbers.push_back(services::JsonNumber(trend.numbers[row * width + column]));
      }
      series.AddRaw(trend.series[column], JsonArray(numbers));
    }
    devices.push_back(JsonObjectText()
                          .Add("device", device.id)
                          .AddRaw("times_ms", JsonArray(times))
                          .Add("series", series)
                          .Text());
  }
  return JsonObjectText().AddRaw("devices", JsonArray(devices)).Text();
}

}  // namespace web
