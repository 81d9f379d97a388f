#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "profile/device_profile.h"
#include "services/events.h"
#include "snapshot.h"

namespace web {

// The device's profile, or null when it has none.
using ProfileOf = std::function<const profile::DeviceProfile*(unsigned device)>;

// Folds the host's events into what the page shows of each device. Used on
// the loop's thread only; Make copies it out as an immutable snapshot.
class StatusModel {
 public:
  // history_bound: the most records the host's history queue holds, 0 when
  // it stores none; names: the devices' given names by id ("device N"
  // without one).
  StatusModel(ProfileOf profile_of, std::string version, std::size_t history_bound,
              std::map<unsigned, std::string> names = {});

  void Fold(const services::Event& event);
  std::shared_ptr<const Snapshot> Make() const;

 private:
  struct Device {
    DeviceStatus status;
    std::vector<unsigned char> record;  // the last read
    std::map<std::string, RaisedPoint> raised;
    std::deque<std::pair<services::WallTime, rtu::Counters>> samples;  // the last minute's
    std::uint64_t completed_round = 0;  // the last whose values were read
    std::optional<services::WallTime> last_completion;
    Trend trend;
  };

  Device& DeviceFor(unsigned id);
  void On(const services::PublishEvent& event);
  void On(const services::AlarmEvent& event);
  void On(const services::ValuesEvent& event);
  void On(const services::HistoryEvent& event);
  void On(const services::ErrorEvent& event);
  void On(const services::StateEvent& event);
  void On(const services::UpstreamEvent& event);
  // A check repeats what the alarms and values already tell.
  void On(const services::BoolCheckEvent& /*event*/) {}
  void On(const services::AnalogCheckEvent& /*event*/) {}

  void Read(Device& device, const services::ValuesEvent& event);
  void Sample(Device& device, const services::ValuesEvent& event);
  void AddTrendPoint(Device& device, services::WallTime at);

  ProfileOf profile_of_;
  std::map<unsigned, std::string> names_;
  Snapshot host_;  // the host's part; devices are kept apart
  std::map<unsigned, Device> devices_;
  std::size_t history_bound_;
  // The queue's length as its latest history event told it, and the records
  // published since, each of which joined the queue.
  std::uint64_t queue_told_ = 0;
  std::uint64_t published_since_ = 0;
};

}  // namespace web
