#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "message.h"

namespace mqtt {

// How much the outbox holds, and the largest packet the broker takes.
struct OutboxBounds {
  std::size_t messages = 10000;
  std::size_t bytes = 8 << 20;         // the waiting messages and the retained state together
  std::size_t packet = 268435455 + 5;  // MQTT's largest packet
};

// The messages waiting for the broker, in the order they were put, within
// the bounds. At a bound the oldest message that is not retained goes first
// (values, records); only when every waiting message is retained does the
// oldest of those go, and its topic's latest state is sent again later from
// the retained source, which after a reconnection also gives the broker
// every retained topic's present state again. A message that cannot make a
// packet the broker takes is refused. Not thread-safe.
class Outbox {
 public:
  explicit Outbox(OutboxBounds bounds, std::shared_ptr<const RetainedSource> retained = nullptr);

  // False, with the reason, when the message is refused. A LatestOf(slot)
  // owes the slot's latest message: it is made when sent, after what waits.
  bool Put(Message message, std::string* refusal = nullptr);

  // The next message to send: the discovery configurations owed (a
  // subscriber must know an entity before its values), the waiting ones in
  // order, then the latest of each other retained topic owed. Empty when there is nothing to send.
  // An owed message the broker would not take is passed over and refused, with the reason of the
  // last such in refusal.
  std::optional<Message> Take(std::string* refusal = nullptr);

  // Messages taken but not confirmed by the broker, oldest first: they are
  // sent again before anything waiting.
  void GiveBack(std::vector<Message> unconfirmed);

  // A new connection: the latest message of every retained topic that has
  // none waiting is owed again.
  void Reconnected();
  // Home Assistant came back: every discovery configuration that has none
  // waiting is owed again.
  void Rediscover();

  std::size_t Waiting() const { return queue_.size() + owed_count_; }
  std::size_t Bytes() const;
  std::uint64_t Dropped() const { return dropped_; }
  std::uint64_t Refused() const { return refused_; }

 private:
  bool OverBound() const;
  void DropOne();
  void Waits(const Message& message);   // one more waiting, for the bounds and its slot
  void Forget(const Message& message);  // one fewer waiting for its slot
  void Owe(std::uint32_t slot);
  void Unowe(std::uint32_t slot);
  void OweAgain(bool discovery_only);
  std::optional<Message> TakeOwed(bool discovery_only, std::string* refusal);

  OutboxBounds bounds_;
  std::shared_ptr<const RetainedSource> retained_;
  std::deque<Message> queue_;
  std::size_t queue_bytes_ = 0;
  std::unordered_map<std::uint32_t, std::size_t> waiting_;  // slots: messages of theirs queued
  std::vector<bool> owed_;                                  // slots to send again from retained_
  std::size_t owed_count_ = 0;
  std::uint32_t owed_from_ = 0;                 // no slot before it is owed
  std::size_t owed_configurations_ = 0;         // of owed_count_, discovery configurations
  std::uint32_t owed_configurations_from_ = 0;  // no configuration before it is owed
  std::uint64_t dropped_ = 0;
  std::uint64_t refused_ = 0;
};

// Why a broker would not take the message, as a message may say it; nothing
// when it would.
std::optional<std::string> PacketProblem(const Message& message, std::size_t largest_packet);

}  // namespace mqtt
