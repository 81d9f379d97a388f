#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mqtt {

// A retained topic's number in its RetainedSource; kNoSlot: none.
constexpr std::uint32_t kNoSlot = UINT32_MAX;

// One MQTT publication.
struct Message {
  std::string topic;
  std::string payload;
  int qos = 0;
  bool retain = false;
  std::uint32_t slot = kNoSlot;  // a retained topic whose latest state the source keeps
  unsigned tries = 0;            // connections the broker closed with it unconfirmed
};

// A retained topic's latest message as the RetainedSource makes it when it is
// sent: only the slot, no topic or text, so nothing is made or held before.
inline Message LatestOf(std::uint32_t slot) { return {{}, {}, 0, true, slot}; }
inline bool IsLatestOf(const Message& message) {
  return message.slot != kNoSlot && message.topic.empty();
}

// The latest state of every retained topic, kept compactly and made into a
// message only when it is sent. Slots are numbered from 0 and never reused.
// Thread-safe: the link's thread reads what the publishing thread writes.
class RetainedSource {
 public:
  virtual ~RetainedSource() = default;
  virtual std::uint32_t Slots() const = 0;
  // The slot's message; nothing while its topic has no state yet.
  virtual std::optional<Message> Latest(std::uint32_t slot) const = 0;
  // Whether the slot holds a Home Assistant discovery configuration.
  virtual bool IsDiscovery(std::uint32_t slot) const = 0;
  // Memory the state takes, for the outbox's bound.
  virtual std::size_t Bytes() const = 0;
};

}  // namespace mqtt
