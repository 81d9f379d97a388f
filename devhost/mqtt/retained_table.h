#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "message.h"
#include "profile/device_profile.h"
#include "services/events.h"
#include "text_numbers.h"

namespace mqtt {

// The retained topics of every device, each kept as little as makes its
// message again: a device's state as its payload, a point as a bit, its
// round and time of change and its text (shared by every device that gives
// the same one), a discovery configuration as nothing but its number in the
// profile. The messages it makes carry their slot.
class RetainedTable : public RetainedSource {
 public:
  RetainedTable(std::string prefix, int qos);

  // A device the first time it is seen, with its given name (empty: none);
  // with discovery, its configurations get slots too.
  void AddDevice(unsigned device, const std::string& name, const profile::DeviceProfile* profile,
                 bool discovery);

  // The device's configurations, in the order of the profile, as
  // LatestOf(slot): each is made when it is sent.
  std::vector<Message> Discovery(unsigned device) const;
  // Keeps the latest and makes its message.
  Message State(unsigned device, std::string payload);
  Message Point(unsigned device, const std::string& id, bool raised, const std::string& text,
                std::uint64_t round, services::WallTime time);
  // Keeps the point's latest; returns its slot.
  std::uint32_t KeepPoint(unsigned device, const std::string& id, bool raised,
                          const std::string& text, std::uint64_t round, services::WallTime time);

  std::string StatusTopic() const { return prefix_ + "/status"; }
  std::string DeviceTopic(unsigned device) const;

  std::uint32_t Slots() const override;
  std::optional<Message> Latest(std::uint32_t slot) const override;
  bool IsDiscovery(std::uint32_t slot) const override;
  std::size_t Bytes() const override;

 private:
  // A point of a device, by its id's number in ids_.
  struct PointState {
    services::WallTime time;       // of its last change
    std::uint64_t round = 0;       // of its last change
    std::uint32_t slot = kNoSlot;  // kNoSlot: not reported by the device
    std::uint32_t text : 31;       // in texts_
    std::uint32_t raised : 1;
  };
  struct Device {
    unsigned device = 0;
    std::string name;  // given; empty: none
    const profile::DeviceProfile* profile = nullptr;
    std::uint32_t state_slot = kNoSlot;
    std::uint32_t first_config_slot = kNoSlot;
    std::string state_payload;
    std::vector<PointState> points;  // by id number
  };
  // What a slot holds: a device's state, one of its points or configurations.
  struct Slot {
    std::uint32_t device;  // in devices_
    std::uint32_t index;   // kStateIndex, a point's id number, or kConfigBit | configuration
  };
  // Slots made one after the other for one device, their indexes counting up
  // with them: a device's configurations, its first round's points.
  struct SlotRun {
    std::uint32_t first_slot;
    Slot first;
    std::uint32_t count;
  };
  static constexpr std::uint32_t kStateIndex = UINT32_MAX;
  static constexpr std::uint32_t kConfigBit = 0x80000000U;

  // With mutex_ held.
  std::uint32_t NewSlot(std::uint32_t device, std::uint32_t index);
  std::optional<Slot> SlotLocked(std::uint32_t slot) const;
  Device& DeviceLocked(unsigned device);
  const Device* FindLocked(unsigned device) const;
  // Returns the id's number.
  std::uint32_t KeepPointLocked(unsigned device, const std::string& id, bool raised,
                                const std::string& text, std::uint64_t round,
                                services::WallTime time);
  Message PointMessage(const Device& device, std::uint32_t number) const;
  Message ConfigMessage(const Device& device, std::size_t config, std::uint32_t slot) const;

  const std::string prefix_;
  const int qos_;
  mutable std::mutex mutex_;
  std::vector<Device> devices_;
  std::map<unsigned, std::uint32_t> device_index_;
  std::vector<SlotRun> runs_;  // in slot order
  std::uint32_t slots_ = 0;
  TextNumbers ids_;  // of the points
  TextNumbers texts_;
};

}  // namespace mqtt
