#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "message.h"
#include "profile/device_profile.h"
#include "retained_table.h"
#include "services/events.h"
#include "services/json_text.h"

namespace mqtt {

struct PublicationOptions {
  std::string prefix;  // topics begin "<prefix>/"
  int states_qos = 1;  // device states, point states, discovery
  int values_qos = 0;  // values and records
  bool records = false;
  bool discovery = false;                 // Home Assistant's discovery configuration
  std::map<unsigned, std::string> names;  // the devices' given names, by device id
};

using ProfileOf = profile::ProfileOf;

// What the host publishes of its events, per device under "<prefix>/<device>/":
//   state          retained: the device's condition, as its state event has it;
//                  "stopped" once devhost stops polling it
//   values         each round's values with their units, the profile's summary
//                  of the round's record and the number of alarms raised
//   points/<id>    retained: each alarm and status point raised or cleared
//   record         each round's record, when asked for
// After a device's first round every point it reported is published once,
// so a point left raised by an earlier run is cleared at the broker. The
// retained topics' latest states are kept in a RetainedTable; what is only
// the present state (a discovery configuration, a first round's point that no
// alarm event changed) is a LatestOf(slot), made when it is sent.
class Publications {
 public:
  Publications(PublicationOptions options, ProfileOf profile_of);

  std::vector<Message> Of(const services::Event& event);

  // A clean stop: every device's state becomes "stopped" at `time`, with its
  // last round.
  std::vector<Message> Stopped(services::WallTime time);

  // The host's own status topic: "online" while devhost runs, "offline" after.
  std::string StatusTopic() const { return retained_->StatusTopic(); }

  // The latest state of every retained topic, for the link to send again.
  std::shared_ptr<const RetainedSource> Retained() const { return retained_; }

 private:
  struct FirstRoundPoint {
    std::string text;  // the device's
    bool raised = false;
    bool changed = false;  // by an alarm event: a transition, sent as it is
  };
  struct Device {
    std::uint64_t published_round = 0;
    bool points_published = false;
    std::map<std::string, FirstRoundPoint> first_round_points;
    std::set<std::string> raised_alarms;  // ids; status points are not alarms
    std::optional<services::WallTime> last_record;
    std::uint64_t summary_round = 0;  // of the record summary was read from
    std::optional<services::JsonObjectText> summary;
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
  std::string DeviceTopic(unsigned device) const { return retained_->DeviceTopic(device); }

  PublicationOptions options_;
  ProfileOf profile_of_;
  std::shared_ptr<RetainedTable> retained_;
  std::map<unsigned, Device> devices_;
};

}  // namespace mqtt
