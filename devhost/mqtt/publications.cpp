#include "publications.h"

#include <utility>
#include <variant>

#include "discovery.h"
#include "services/hex.h"
#include "services/json_lines_sink.h"
#include "services/json_text.h"
#include "services/wall_time.h"

namespace mqtt {

Publications::Publications(PublicationOptions options, ProfileOf profile_of)
    : options_(std::move(options)), profile_of_(std::move(profile_of)) {}

std::vector<Message> Publications::Of(const services::Event& event) {
  std::vector<Message> out;
  std::visit([this, &out](const auto& kind) { On(kind, out); }, event);
  return out;
}

std::string Publications::DeviceTopic(unsigned device) const {
  return options_.prefix + "/" + std::to_string(device);
}

Publications::Device& Publications::DeviceFor(unsigned device, std::vector<Message>& out) {
  const auto found = devices_.find(device);
  if (found != devices_.end()) {
    return found->second;
  }
  const profile::DeviceProfile* profile = profile_of_(device);
  if (options_.discovery && profile != nullptr) {
    const DiscoveryTopics topics{options_.prefix, StatusTopic(), DeviceTopic(device)};
    for (Message& config : HomeAssistantConfigs(topics, device, *profile)) {
      config.qos = options_.states_qos;
      out.push_back(std::move(config));
    }
  }
  return devices_[device];
}

Message Publications::PointMessage(unsigned device, const std::string& id, bool raised,
                                   const std::string& text, std::uint64_t round,
                                   services::WallTime time) const {
  const profile::DeviceProfile* profile = profile_of_(device);
  const bool status = profile != nullptr && profile->status_points.count(id) > 0;
  services::JsonObjectText payload;
  payload.Add("time", services::IsoLocalTime(time))
      .Add("round", round)
      .Add("id", id)
      .Add("kind", status ? "status" : "alarm")
      .Add("state", raised ? "raised" : "cleared")
      .Add("text", text)
      .Add("label", profile != nullptr ? profile->PointLabel(id) : "");
  return {DeviceTopic(device) + "/points/" + id, payload.Text(), options_.states_qos, true};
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
    device.first_round_points[event.id] = event.description;
  }
}

void Publications::On(const services::AnalogCheckEvent& event, std::vector<Message>& out) {
  Device& device = DeviceFor(event.device, out);
  if (!device.points_published) {
    device.first_round_points[event.id] = event.description;
  }
}

void Publications::On(const services::AlarmEvent& event, std::vector<Message>& out) {
  Device& device = DeviceFor(event.device, out);
  const rule_value& change = event.change;
  if (change.state) {
    device.raised.insert(change.id);
  } else {
    device.raised.erase(change.id);
  }
  if (!device.points_published) {
    // Published with the rest of the round's points at its end.
    device.first_round_points[change.id] = change.description;
    return;
  }
  out.push_back(PointMessage(event.device, change.id, change.state, change.description, event.round,
                             event.time));
}

void Publications::On(const services::ValuesEvent& event, std::vector<Message>& out) {
  Device& device = DeviceFor(event.device, out);
  if (event.round <= device.published_round) {
    return;  // a cycle abandoned since: nothing new was read
  }
  device.published_round = event.round;
  if (!device.points_published) {
    for (const auto& [id, text] : device.first_round_points) {
      out.push_back(PointMessage(event.device, id, device.raised.count(id) > 0, text, event.round,
                                 event.time));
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
  out.push_back({DeviceTopic(event.device) + "/state", payload.Text(), options_.states_qos, true});
}

}  // namespace mqtt
