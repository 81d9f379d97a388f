#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "message.h"
#include "profile/device_profile.h"
#include "services/events.h"

namespace mqtt {

struct PublicationOptions {
  std::string prefix;  // topics begin "<prefix>/"
  int states_qos = 1;  // device states, point states, discovery
  int values_qos = 0;  // values and records
  bool records = false;
  bool discovery = false;  // Home Assistant's discovery configuration
};

// The device's profile, or null when it has none.
using ProfileOf = std::function<const profile::DeviceProfile*(unsigned device)>;

// What the host publishes of its events, per device under "<prefix>/<device>/":
//   state          retained: the device's condition, as its state event has it
//   values         each round's values with their units
//   points/<id>    retained: each alarm and status point raised or cleared
//   record         each round's record, when asked for
// After a device's first round every point it reported is published once,
// so a point left raised by an earlier run is cleared at the broker.
class Publications {
 public:
  Publications(PublicationOptions options, ProfileOf profile_of);

  std::vector<Message> Of(const services::Event& event);

  // The host's own status topic: "online" while devhost runs, "offline" after.
  std::string StatusTopic() const { return options_.prefix + "/status"; }

 private:
  struct Device {
    std::uint64_t published_round = 0;
    bool points_published = false;
    std::map<std::string, std::string> first_round_points;  // id to the device's text
    std::set<std::string> raised;
  };

  void On(const services::PublishEvent& event, std::vector<Message>& out);
  void On(const services::BoolCheckEvent& event, std::vector<Message>& out);
  void On(const services::AnalogCheckEvent& event, std::vector<Message>& out);
  void On(const services::ValuesEvent& event, std::vector<Message>& out);
  void On(const services::AlarmEvent& event, std::vector<Message>& out);
  void On(const services::StateEvent& event, std::vector<Message>& out);
  // The host's own events are reported, not published.
  void On(const services::HistoryEvent& /*event*/, std::vector<Message>& /*out*/) {}
  void On(const services::ErrorEvent& /*event*/, std::vector<Message>& /*out*/) {}
  void On(const services::UpstreamEvent& /*event*/, std::vector<Message>& /*out*/) {}

  // The device's entry; the first time, its discovery configuration.
  Device& DeviceFor(unsigned device, std::vector<Message>& out);
  std::string DeviceTopic(unsigned device) const;
  Message PointMessage(unsigned device, const std::string& id, bool raised, const std::string& text,
                       std::uint64_t round, services::WallTime time) const;

  PublicationOptions options_;
  ProfileOf profile_of_;
  std::map<unsigned, Device> devices_;
};

}  // namespace mqtt
