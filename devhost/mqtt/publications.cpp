/*
 * Turns the host's events into the MQTT messages that report each device. Of() hands an event to
 * the On() overload for its kind, which updates the device's entry in devices_ and appends
 * messages to the caller's vector. A round is gathered over several events: the record gives the
 * summary, checks and alarms fill first_round_points, and the values event closes the round and
 * sends what was held back. Retained topics go through the RetainedTable; values and records are
 * built here and sent unretained.
 */
#include "publications.h"

#include <utility>
#include <variant>

#include "profile/record_decoder.h"
#include "profile/record_summary.h"
#include "services/hex.h"
#include "services/json_lines_sink.h"
#include "services/json_text.h"
#include "services/wall_time.h"

namespace mqtt {
namespace {

// The profile's summary items read from the record, a state by its name and
// stored number, a number with its unit:
// {"engine":{"state":"running","stored":7},"battery":{"value":27.5,"unit":"V"}}.
// Nothing when the profile has none or the record is not its size.
std::optional<services::JsonObjectText> SummaryOf(const profile::DeviceProfile* profile,
                                                  const std::vector<unsigned char>& record) {
  // Returning no object, rather than an empty one, lets the values message leave out its "summary"
  // member altogether.
  if (profile == nullptr || profile->summary.empty() || record.size() != profile->record_size) {
    return std::nullopt;
  }
  const profile::RecordDecoder decoder(*profile, record);
  services::JsonObjectText summary;
  for (const profile::SummaryItem& item : profile->summary) {
    services::JsonObjectText reading;
    if (item.states.empty()) {
      reading.Add("value", static_cast<float>(decoder.Value(item.field)))
          .Add("unit", profile->Field(item.field)->unit);
    } else {
      const std::int64_t stored = decoder.Stored(item.field);
      reading.Add("state", profile::StateName(item, stored)).Add("stored", stored);
    }
    summary.Add(item.label, reading);
  }
  return summary;
}

}  // namespace

// options_ is declared before retained_, so it is already filled when the table is made; the
// prefix has to come from the member because the parameter has been moved from.
Publications::Publications(PublicationOptions options, ProfileOf profile_of)
    : options_(std::move(options)),
      profile_of_(std::move(profile_of)),
      retained_(std::make_shared<RetainedTable>(options_.prefix, options_.states_qos)) {}

std::vector<Message> Publications::Of(const services::Event& event) {
  std::vector<Message> out;
  // Overload resolution picks the handler at compile time, so a new kind of event needs an On() of
  // its own, even an empty one, before this builds.
  std::visit([this, &out](const auto& kind) { On(kind, out); }, event);
  return out;
}

// Discovery messages are appended before the caller adds its own, so a device's configurations
// precede its first state or values. The returned reference stays good while other devices are
// added, because devices_ is a std::map.
Publications::Device& Publications::DeviceFor(unsigned device, std::vector<Message>& out) {
  const auto found = devices_.find(device);
  if (found != devices_.end()) {
    return found->second;
  }
  const auto name = options_.names.find(device);
  // The table keeps the profile pointer and uses it whenever it makes a message again, so what
  // profile_of_ returns must live as long as the table.
  retained_->AddDevice(device, name != options_.names.end() ? name->second : "",
                       profile_of_(device), options_.discovery);
  for (Message& config : retained_->Discovery(device)) {
    out.push_back(std::move(config));
  }
  return devices_[device];
}

void Publications::On(const services::PublishEvent& event, std::vector<Message>& out) {
  Device& device = DeviceFor(event.device, out);
  // These fields are set before the test of options_.records because the values message and
  // Stopped() need them even when records are not published. A record that yields no summary also
  // clears the previous one.
  device.last_record = event.time;
  device.summary_round = event.round;
  device.summary = SummaryOf(profile_of_(event.device), event.record);
  if (!options_.records) {
    return;
  }
  services::JsonObjectText payload;
  payload.Add("time", services::IsoLocalTime(event.time))
      .Add("round", event.round)
      .Add("data_id", event.data_id)
      .Add("record", services::LowerHex(event.record));
  out.push_back(
      {DeviceTopic(event.device) + "/record", payload.Text(), options_.values_qos, false});
}

void Publications::On(const services::BoolCheckEvent& event, std::vector<Message>& out) {
  Device& device = DeviceFor(event.device, out);
  // Only the text is set: a new entry starts as not raised and not changed, and one already
  // written by an alarm event keeps both flags. After the first round checks add nothing, since
  // changes arrive as alarm events.
  if (!device.points_published) {
    device.first_round_points[event.id].text = event.description;
  }
}

void Publications::On(const services::AnalogCheckEvent& event, std::vector<Message>& out) {
  Device& device = DeviceFor(event.device, out);
  if (!device.points_published) {
    device.first_round_points[event.id].text = event.description;
  }
}

void Publications::On(const services::AlarmEvent& event, std::vector<Message>& out) {
  Device& device = DeviceFor(event.device, out);
  const rule_value& change = event.change;
  const profile::DeviceProfile* profile = profile_of_(event.device);
  // Without a profile every point counts as an alarm. The set holds ids, so raising the same alarm
  // twice counts once and clearing one that was not raised does nothing.
  if (profile == nullptr || !profile->IsStatusPoint(change.id)) {
    if (change.state) {
      device.raised_alarms.insert(change.id);
    } else {
      device.raised_alarms.erase(change.id);
    }
  }
  if (!device.points_published) {
    // Published with the rest of the round's points at its end.
    device.first_round_points[change.id] = {change.description, change.state, true};
    return;
  }
  out.push_back(retained_->Point(event.device, change.id, change.state, change.description,
                                 event.round, event.time));
}

void Publications::On(const services::ValuesEvent& event, std::vector<Message>& out) {
  Device& device = DeviceFor(event.device, out);
  // published_round starts at 0, so rounds have to count from 1. After round 5 is published,
  // another event for round 5 stops here and round 6 goes on.
  if (event.round <= device.published_round) {
    return;  // a cycle abandoned since: nothing new was read
  }
  device.published_round = event.round;
  if (!device.points_published) {
    for (const auto& [id, point] : device.first_round_points) {
      // A changed point gets its full message now, so the transition is sent even if the point
      // changes again before the link sends it. An unchanged one is only a slot, filled in at
      // sending. Both carry the round and time of this event, not those of the check or alarm.
      if (point.changed) {
        out.push_back(
            retained_->Point(event.device, id, point.raised, point.text, event.round, event.time));
      } else {
        out.push_back(LatestOf(retained_->KeepPoint(event.device, id, point.raised, point.text,
                                                    event.round, event.time)));
      }
    }
    device.first_round_points.clear();
    // From here on alarm events are published at once and check events are no longer collected.
    device.points_published = true;
  }
  const profile::DeviceProfile* profile = profile_of_(event.device);
  services::JsonObjectText values;
  for (const services::NamedValue& named : event.values) {
    services::JsonObjectText value;
    if (const auto* number = std::get_if<float>(&named.value)) {
      const profile::ValueInfo* info = profile != nullptr ? profile->Value(named.name) : nullptr;
      value.Add("value", *number).Add("unit", info != nullptr ? info->unit : "");
    } else {
      value.Add("error", std::get<std::string>(named.value));
    }
    values.Add(named.name, value);
  }
  services::JsonObjectText payload;
  payload.Add("time", services::IsoLocalTime(event.time))
      .Add("round", event.round)
      .Add("values", values);
  // The rounds must match: a summary read from round 7 is not sent with the values of round 8.
  if (device.summary && device.summary_round == event.round) {
    payload.Add("summary", *device.summary);
  }
  // Counts the alarms that are raised now, including those raised in earlier rounds and not
  // cleared since.
  payload.Add("alarms", device.raised_alarms.size());
  out.push_back(
      {DeviceTopic(event.device) + "/values", payload.Text(), options_.values_qos, false});
}

std::vector<Message> Publications::Stopped(services::WallTime time) {
  std::vector<Message> out;
  // Only devices that have had an event are in devices_, so one configured but never heard from
  // gets no "stopped".
  for (const auto& [id, device] : devices_) {
    services::JsonObjectText payload;
    payload.Add("time", services::IsoLocalTime(time)).Add("state", "stopped");
    if (device.last_record) {
      payload.Add("last_round", services::IsoLocalTime(*device.last_record));
    }
    // State() also replaces the payload kept in the table, so a later resend says "stopped" too.
    out.push_back(retained_->State(id, payload.Text()));
  }
  return out;
}

void Publications::On(const services::StateEvent& event, std::vector<Message>& out) {
  // Called for its effect: the device must be in the table before State(), which looks it up with
  // at() and would throw.
  DeviceFor(event.device, out);
  services::JsonObjectText payload;
  payload.Add("time", services::IsoLocalTime(event.time));
  services::AddStateFields(payload, event);
  out.push_back(retained_->State(event.device, payload.Text()));
}

}  // namespace mqtt
