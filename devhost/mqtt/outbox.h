#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "message.h"

namespace mqtt {

// The messages waiting for the broker, in the order they were put, at most
// `bound` of them. At the bound the oldest message that is not retained goes
// first (values, records); only when every waiting message is retained does
// the oldest of those go, and its topic's latest message is sent again later.
// The latest message of every retained topic is kept apart, so that after a
// reconnection the broker holds the present state even if it lost its own.
// Not thread-safe.
class Outbox {
 public:
  explicit Outbox(std::size_t bound);

  void Put(Message message);

  // The next message to send: the waiting ones in order, then the latest of
  // each retained topic owed again. Empty when there is nothing to send.
  std::optional<Message> Take();

  // Messages taken but not confirmed by the broker, oldest first: they are
  // sent again before anything waiting.
  void GiveBack(std::vector<Message> unconfirmed);

  // A new connection: the latest message of every retained topic that has
  // none waiting is owed again.
  void Reconnected();

  std::size_t Waiting() const { return queue_.size() + owed_.size(); }
  std::uint64_t Dropped() const { return dropped_; }

 private:
  void DropOne();
  void Forget(const Message& message);  // one fewer waiting for its topic

  std::size_t bound_;
  std::deque<Message> queue_;
  std::map<std::string, Message> latest_;       // retained topics: their latest message
  std::map<std::string, std::size_t> waiting_;  // retained topics: messages of theirs queued
  std::set<std::string> owed_;                  // retained topics to send again from latest_
  std::uint64_t dropped_ = 0;
};

}  // namespace mqtt
