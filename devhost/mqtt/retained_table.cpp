/*
 * Keeps the latest state of each retained topic in compact form and builds the message again on
 * request. Each topic gets a slot number, counted up and not reused, and runs_ leads from a slot
 * back to a device and an index, from which Latest() remakes a state, point or configuration.
 * Methods called from outside lock mutex_ before touching the tables; the private helpers expect
 * it held and must not lock it again. AddDevice() has to precede State(), Point() and KeepPoint()
 * for a device.
 */
#include "retained_table.h"

#include <algorithm>
#include <utility>

#include "discovery.h"
#include "services/json_text.h"
#include "services/wall_time.h"

namespace mqtt {
namespace {

// What a point's text number holds.
constexpr std::uint32_t kMostTexts = 0x7fffffffU;

}  // namespace

RetainedTable::RetainedTable(std::string prefix, int qos) : prefix_(std::move(prefix)), qos_(qos) {}

std::string RetainedTable::DeviceTopic(unsigned device) const {
  // Reads only the constant prefix_, so it needs no lock and can be called with mutex_ held or
  // not.
  return prefix_ + "/" + std::to_string(device);
}

// Extends the last run when the new index follows on, else starts another. A first device with 3
// configurations and points 0 and 1 takes slots 0 (state), 1 to 3 and 4 to 5: three runs for six
// slots.
std::uint32_t RetainedTable::NewSlot(std::uint32_t device, std::uint32_t index) {
  if (!runs_.empty()) {
    SlotRun& last = runs_.back();
    // A state's run is not extended: kStateIndex + 1 wraps to 0, which is the number of the first
    // point.
    const bool counts_up =
        last.first.index != kStateIndex && index == last.first.index + last.count;
    if (last.first.device == device && counts_up &&
        (index & kConfigBit) == (last.first.index & kConfigBit)) {
      ++last.count;
      return slots_++;
    }
  }
  runs_.push_back({slots_, {device, index}, 1});
  return slots_++;
}

std::optional<RetainedTable::Slot> RetainedTable::SlotLocked(std::uint32_t slot) const {
  // The runs cover every slot below slots_ without gaps, starting at 0. Past this test the search
  // therefore cannot return begin(), and after - 1 is valid.
  if (slot >= slots_) {
    return std::nullopt;
  }
  const auto after = std::upper_bound(
      runs_.begin(), runs_.end(), slot,
      [](std::uint32_t wanted, const SlotRun& run) { return wanted < run.first_slot; });
  const SlotRun& run = *(after - 1);
  // With runs starting at slots 0, 1 and 4, slot 5 falls in the last one, whose first index is
  // point 0, giving 0 + (5 - 4) = point 1.
  return Slot{run.first.device, run.first.index + (slot - run.first_slot)};
}

void RetainedTable::AddDevice(unsigned device, const std::string& name,
                              const profile::DeviceProfile* profile, bool discovery) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // A device already known keeps its first name, profile and slots.
  if (device_index_.count(device) > 0) {
    return;
  }
  // Slots refer to this position, not to the device id. Devices are not removed, so positions stay
  // valid, while references into devices_ may not survive the next addition.
  const auto index = static_cast<std::uint32_t>(devices_.size());
  device_index_[device] = index;
  Device& added = devices_.emplace_back();
  added.device = device;
  added.name = name;
  added.profile = profile;
  added.state_slot = NewSlot(index, kStateIndex);
  if (discovery && profile != nullptr) {
    const std::size_t configs = HomeAssistantConfigCount(*profile);
    // The lock is held throughout, so these slots are consecutive. Discovery() relies on that, and
    // on the profile giving the same count again, when it adds the configuration's number to the
    // first slot.
    for (std::size_t config = 0; config < configs; ++config) {
      const std::uint32_t slot = NewSlot(index, kConfigBit | static_cast<std::uint32_t>(config));
      if (config == 0) {
        added.first_config_slot = slot;
      }
    }
  }
}

RetainedTable::Device& RetainedTable::DeviceLocked(unsigned device) {
  // at() throws std::out_of_range for a device that was not added.
  return devices_[device_index_.at(device)];
}

const RetainedTable::Device* RetainedTable::FindLocked(unsigned device) const {
  const auto found = device_index_.find(device);
  return found == device_index_.end() ? nullptr : &devices_[found->second];
}

Message RetainedTable::ConfigMessage(const Device& device, std::size_t config,
                                     std::uint32_t slot) const {
  const DiscoveryTopics topics{prefix_, StatusTopic(), DeviceTopic(device.device)};
  // The profile is dereferenced without a test because configuration slots are made only for a
  // device that has one.
  Message message =
      HomeAssistantConfig(topics, device.device, device.name, *device.profile, config);
  message.qos = qos_;
  message.slot = slot;
  return message;
}

std::vector<Message> RetainedTable::Discovery(unsigned device) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Message> configs;
  const Device* found = FindLocked(device);
  // first_config_slot stays kNoSlot when discovery is off, there is no profile or the profile
  // gives no configurations.
  if (found == nullptr || found->first_config_slot == kNoSlot) {
    return configs;
  }
  const std::size_t count = HomeAssistantConfigCount(*found->profile);
  for (std::size_t config = 0; config < count; ++config) {
    configs.push_back(LatestOf(found->first_config_slot + static_cast<std::uint32_t>(config)));
  }
  return configs;
}

Message RetainedTable::State(unsigned device, std::string payload) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Device& entry = DeviceLocked(device);
  // Copied before the move below, which empties payload. An empty payload would count as no state
  // in Latest().
  entry.state_payload = payload;
  return {DeviceTopic(device) + "/state", std::move(payload), qos_, true, entry.state_slot};
}

Message RetainedTable::PointMessage(const Device& device, std::uint32_t number) const {
  const PointState& point = device.points[number];
  // Text() returns a view into a buffer that a new text may move, so the lock must stay held until
  // the payload is built.
  const std::string id(ids_.Text(number));
  const profile::DeviceProfile* profile = device.profile;
  services::JsonObjectText payload;
  payload.Add("time", services::IsoLocalTime(point.time))
      .Add("round", point.round)
      .Add("id", id)
      .Add("kind", profile::PointKindName(profile, id))
      .Add("state", point.raised ? "raised" : "cleared")
      .Add("text", texts_.Text(point.text))
      .Add("label", profile != nullptr ? profile->PointLabel(id) : "");
  return {DeviceTopic(device.device) + "/points/" + id, payload.Text(), qos_, true, point.slot};
}

std::uint32_t RetainedTable::KeepPoint(unsigned device, const std::string& id, bool raised,
                                       const std::string& text, std::uint64_t round,
                                       services::WallTime time) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::uint32_t number = KeepPointLocked(device, id, raised, text, round, time);
  // No payload is built here; the slot is enough for a LatestOf() message.
  return DeviceLocked(device).points[number].slot;
}

Message RetainedTable::Point(unsigned device, const std::string& id, bool raised,
                             const std::string& text, std::uint64_t round,
                             services::WallTime time) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::uint32_t number = KeepPointLocked(device, id, raised, text, round, time);
  // Keeping and building under one lock makes the message show this change and not a later one.
  return PointMessage(DeviceLocked(device), number);
}

std::uint32_t RetainedTable::KeepPointLocked(unsigned device, const std::string& id, bool raised,
                                             const std::string& text, std::uint64_t round,
                                             services::WallTime time) {
  const std::uint32_t index = device_index_.at(device);
  Device& entry = devices_[index];
  const std::uint32_t number = ids_.Number(id);
  if (entry.points.size() <= number) {
    // Devices of a type report the same points: room for every id known.
    entry.points.resize(ids_.Count(), PointState{{}, 0, kNoSlot, 0, 0});
  }
  PointState& point = entry.points[number];
  // A point gets its slot at its first report and keeps it, so later changes overwrite the same
  // topic's state.
  if (point.slot == kNoSlot) {
    point.slot = NewSlot(index, number);
  }
  // The mask matches the 31 bits of the field that shares its word with raised.
  point.text = texts_.Number(text) & kMostTexts;
  point.round = round;
  point.time = time;
  point.raised = raised ? 1 : 0;
  return number;
}

std::uint32_t RetainedTable::Slots() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return slots_;
}

std::optional<Message> RetainedTable::Latest(std::uint32_t slot) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::optional<Slot> what = SlotLocked(slot);
  if (!what) {
    return std::nullopt;
  }
  const Device& device = devices_[what->device];
  // Must come before the test of kConfigBit, because kStateIndex has all bits set and would pass
  // for a configuration.
  if (what->index == kStateIndex) {
    // The slot exists from AddDevice() on, before the first state arrives; until then there is
    // nothing to send.
    if (device.state_payload.empty()) {
      return std::nullopt;
    }
    return Message{DeviceTopic(device.device) + "/state", device.state_payload, qos_, true, slot};
  }
  if ((what->index & kConfigBit) != 0) {
    return ConfigMessage(device, what->index & ~kConfigBit, slot);
  }
  return PointMessage(device, what->index);
}

bool RetainedTable::IsDiscovery(std::uint32_t slot) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::optional<Slot> what = SlotLocked(slot);
  return what && what->index != kStateIndex && (what->index & kConfigBit) != 0;
}

std::size_t RetainedTable::Bytes() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Adds up capacities, so reserved room counts as well. Device names and the index map are left
  // out.
  std::size_t bytes = ids_.Bytes() + texts_.Bytes() + runs_.capacity() * sizeof(SlotRun) +
                      devices_.capacity() * sizeof(Device);
  for (const Device& device : devices_) {
    bytes += device.state_payload.capacity() + device.points.capacity() * sizeof(PointState);
  }
  return bytes;
}

}  // namespace mqtt
