#include "outbox.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace mqtt {

Outbox::Outbox(std::size_t bound) : bound_(bound) {
  if (bound == 0) {
    throw std::invalid_argument("an outbox holds at least one message");
  }
}

void Outbox::Put(Message message) {
  if (message.retain) {
    latest_[message.topic] = message;
    ++waiting_[message.topic];
    owed_.erase(message.topic);
  }
  queue_.push_back(std::move(message));
  if (queue_.size() > bound_) {
    DropOne();
  }
}

void Outbox::DropOne() {
  auto victim = std::find_if(queue_.begin(), queue_.end(),
                             [](const Message& message) { return !message.retain; });
  if (victim == queue_.end()) {
    victim = queue_.begin();
  }
  if (victim->retain) {
    Forget(*victim);
    if (waiting_.count(victim->topic) == 0) {
      owed_.insert(victim->topic);
    }
  }
  queue_.erase(victim);
  ++dropped_;
}

void Outbox::Forget(const Message& message) {
  const auto found = waiting_.find(message.topic);
  if (found != waiting_.end() && --found->second == 0) {
    waiting_.erase(found);
  }
}

std::optional<Message> Outbox::Take() {
  if (!queue_.empty()) {
    Message message = std::move(queue_.front());
    queue_.pop_front();
    if (message.retain) {
      Forget(message);
    }
    return message;
  }
  if (!owed_.empty()) {
    const auto first = owed_.begin();
    Message message = latest_.at(*first);
    owed_.erase(first);
    return message;
  }
  return std::nullopt;
}

void Outbox::GiveBack(std::vector<Message> unconfirmed) {
  for (auto message = unconfirmed.rbegin(); message != unconfirmed.rend(); ++message) {
    if (message->retain) {
      ++waiting_[message->topic];
      owed_.erase(message->topic);
    }
    queue_.push_front(std::move(*message));
  }
  while (queue_.size() > bound_) {
    DropOne();
  }
}

void Outbox::Reconnected() {
  for (const auto& [topic, message] : latest_) {
    if (waiting_.count(topic) == 0) {
      owed_.insert(topic);
    }
  }
}

}  // namespace mqtt
