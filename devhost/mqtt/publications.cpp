#include "publications.h"

#include <utility>
#include <variant>

#include "services/hex.h"
#include "services/json_lines_sink.h"
#include "services/json_text.h"
#include "services/wall_time.h"

namespace mqtt {

Publications::Publications(PublicationOptions options, ProfileOf profile_of)
    : options_(std::move(options)),
      profile_of_(std::move(profile_of)),
      retained_(std::make_shared<RetainedTable>(options_.prefix, options_.states_qos)) {}

std::vector<Message> Publications::Of(const services::Event& event) {
  std::vector<Message> out;
  std::visit([this, &out](const auto& kind) { On(kind, out); }, event);
  return out;
}

Publications::Device& Publications::DeviceFor(unsigned device, std::vector<Message>& out) {
  const auto found = devices_.find(device);
  if (found != devices_.end()) {
    return found->second;
  }
  const auto name = options_.names.find(device);
  retained_->AddDevice(device, name != options_.names.end() ? name->second : "",
                       profile_of_(device), options_.discovery);
  for (Message& config : retained_->Discovery(device)) {
    out.push_back(std::move(config));
  }
  return devices_[device];
}

void Publications::On(const services::PublishEvent& event, std::vector<Message>& out) {
  DeviceFor(event.device, out);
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
  if (!device.points_published) {
    // Published with the rest of the round's points at its end.
    device.first_round_points[change.id] = {change.description, change.state};
    return;
  }
  out.push_back(retained_->Point(event.device, change.id, change.state, change.description,
                                 event.round, event.time));
}

void Publications::On(const services::ValuesEvent& event, std::vector<Message>& out) {
  Device& device = DeviceFor(event.device, out);
  if (event.round <= device.published_round) {
    return;  // a cycle abandoned since: nothing new was read
  }
  device.published_round = event.round;
  if (!device.points_published) {
    for (const auto& [id, point] : device.first_round_points) {
      out.push_back(
          retained_->Point(event.device, id, point.raised, point.text, event.round, event.time));
    }
    device.first_round_points.clear();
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
  out.push_back(
      {DeviceTopic(event.device) + "/values", payload.Text(), options_.values_qos, false});
}

void Publications::On(const services::StateEvent& event, std::vector<Message>& out) {
  DeviceFor(event.device, out);
  services::JsonObjectText payload;
  payload.Add("time", services::IsoLocalTime(event.time));
  services::AddStateFields(payload, event);
  out.push_back(retained_->State(event.device, payload.Text()));
}

}  // namespace mqtt
