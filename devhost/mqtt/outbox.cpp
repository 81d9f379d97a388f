/*
 * Queues messages for the broker and, beside the queue, marks slots whose latest message is to be
 * made from the retained source when its turn comes. Put and GiveBack fill the queue and then drop
 * messages until the bounds hold; Take empties it, with owed configurations before it and other
 * owed slots after it. A taken message is no longer counted here, so the caller must hold it until
 * it is confirmed or given back. The byte count, the per-slot counts and the owed counts must
 * follow every change to the queue and the marks.
 */
#include "outbox.h"

#include <mosquitto.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "mqtt_text.h"

namespace mqtt {
namespace {

// Four length bytes of seven bits each: 128^4 - 1.
constexpr std::size_t kLargestRemainingLength = 268435455;

// What a waiting message takes: its texts and their holder.
std::size_t Footprint(const Message& message) {
  return sizeof(Message) + message.topic.capacity() + message.payload.capacity();
}

}  // namespace

std::optional<std::string> PacketProblem(const Message& message, std::size_t largest_packet) {
  const std::string shown =
      message.topic.size() > 60 ? message.topic.substr(0, 60) + "..." : message.topic;
  if (const std::optional<std::string> problem = TextProblem(message.topic)) {
    return "a topic " + *problem;
  }
  if (mosquitto_pub_topic_check2(message.topic.data(), message.topic.size()) != MOSQ_ERR_SUCCESS) {
    return "topic " + shown + " holds a wildcard";
  }
  // PUBLISH: the topic with its length, a packet id at QoS 1 and 2, the payload.
  const std::size_t remaining =
      2 + message.topic.size() + (message.qos > 0 ? 2 : 0) + message.payload.size();
  // Each length byte carries seven bits. A 10-byte topic at QoS 1 with a 113-byte payload leaves
  // 127, one length byte and a packet of 129; one more payload byte makes 128, two length bytes
  // and 131.
  std::size_t length_bytes = 1;
  for (std::size_t rest = remaining >> 7; rest > 0; rest >>= 7) {
    ++length_bytes;
  }
  const std::size_t packet = 1 + length_bytes + remaining;
  if (remaining > kLargestRemainingLength || packet > largest_packet) {
    return "the message to " + shown + " makes a packet of " + std::to_string(packet) +
           " bytes, over the " +
           std::to_string(std::min(largest_packet, kLargestRemainingLength + 5)) +
           " the broker takes";
  }
  return std::nullopt;
}

Outbox::Outbox(OutboxBounds bounds, std::shared_ptr<const RetainedSource> retained)
    : bounds_(bounds), retained_(std::move(retained)) {
  if (bounds.messages == 0) {
    throw std::invalid_argument("an outbox holds at least one message");
  }
}

std::size_t Outbox::Bytes() const {
  return queue_bytes_ + (retained_ ? retained_->Bytes() : 0) + owed_.capacity() / 8;
}

bool Outbox::OverBound() const {
  // The retained state counts towards the bytes but cannot be dropped, so an empty queue is never
  // over the bound; otherwise the dropping loops would not end.
  return !queue_.empty() && (queue_.size() > bounds_.messages || Bytes() > bounds_.bytes);
}

bool Outbox::Put(Message message, std::string* refusal) {
  // Such a message has an empty topic and is checked only once TakeOwed has made it.
  if (IsLatestOf(message)) {
    Owe(message.slot);
    return true;
  }
  if (const std::optional<std::string> problem = PacketProblem(message, bounds_.packet)) {
    ++refused_;
    if (refusal != nullptr) {
      *refusal = *problem;
    }
    return false;
  }
  Waits(message);
  queue_.push_back(std::move(message));
  // One large message can push out several small ones, and even itself, though Put still returns
  // true.
  while (OverBound()) {
    DropOne();
  }
  return true;
}

void Outbox::Waits(const Message& message) {
  queue_bytes_ += Footprint(message);
  if (message.slot == kNoSlot) {
    return;
  }
  ++waiting_[message.slot];
  Unowe(message.slot);
}

void Outbox::Owe(std::uint32_t slot) {
  if (!retained_) {
    return;
  }
  if (owed_.size() <= slot) {
    owed_.resize(slot + 1, false);
  }
  if (!owed_[slot]) {
    owed_[slot] = true;
    ++owed_count_;
    owed_from_ = std::min(owed_from_, slot);
    if (retained_->IsDiscovery(slot)) {
      ++owed_configurations_;
      owed_configurations_from_ = std::min(owed_configurations_from_, slot);
    }
  }
}

void Outbox::Unowe(std::uint32_t slot) {
  if (slot < owed_.size() && owed_[slot]) {
    owed_[slot] = false;
    --owed_count_;
    // IsDiscovery must answer as it did when the slot was owed, or the configuration count drifts
    // from the marks.
    if (retained_->IsDiscovery(slot)) {
      --owed_configurations_;
    }
  }
}

void Outbox::DropOne() {
  auto victim = std::find_if(queue_.begin(), queue_.end(),
                             [](const Message& message) { return !message.retain; });
  if (victim == queue_.end()) {
    victim = queue_.begin();
  }
  if (victim->slot != kNoSlot) {
    Forget(*victim);
    // If another message for the slot still waits, that one will bring the topic up to date.
    if (waiting_.count(victim->slot) == 0) {
      Owe(victim->slot);
    }
  }
  queue_bytes_ -= Footprint(*victim);
  queue_.erase(victim);
  ++dropped_;
}

void Outbox::Forget(const Message& message) {
  const auto found = waiting_.find(message.slot);
  if (found != waiting_.end() && --found->second == 0) {
    waiting_.erase(found);
  }
}

std::optional<Message> Outbox::Take(std::string* refusal) {
  if (owed_configurations_ > 0) {
    // This comes back empty when no owed configuration has a state or fits a packet; the queue
    // then gets its turn.
    if (std::optional<Message> configuration = TakeOwed(true, refusal)) {
      return configuration;
    }
  }
  if (!queue_.empty()) {
    Message message = std::move(queue_.front());
    queue_.pop_front();
    queue_bytes_ -= Footprint(message);
    if (message.slot != kNoSlot) {
      Forget(message);
    }
    return message;
  }
  return TakeOwed(false, refusal);
}

std::optional<Message> Outbox::TakeOwed(bool discovery_only, std::string* refusal) {
  std::uint32_t& from = discovery_only ? owed_configurations_from_ : owed_from_;
  while (discovery_only ? owed_configurations_ > 0 : owed_count_ > 0) {
    std::uint32_t slot = from;
    // The scan has no end check: it relies on a count above zero meaning that a matching slot lies
    // at or after the start.
    while (!owed_[slot] || (discovery_only && !retained_->IsDiscovery(slot))) {
      ++slot;
    }
    // Cleared before the message is made, so a slot without a state or with a refused message is
    // passed once and the loop ends.
    Unowe(slot);
    from = slot + 1;
    std::optional<Message> latest = retained_->Latest(slot);
    if (!latest) {
      continue;
    }
    const std::optional<std::string> problem = PacketProblem(*latest, bounds_.packet);
    if (!problem) {
      return latest;
    }
    ++refused_;
    if (refusal != nullptr) {
      *refusal = *problem;
    }
  }
  return std::nullopt;
}

void Outbox::GiveBack(std::vector<Message> unconfirmed) {
  // Going backwards keeps the order: 1 and 2 given back before a waiting 3 are pushed as 2, then
  // 1, giving 1, 2, 3.
  for (auto message = unconfirmed.rbegin(); message != unconfirmed.rend(); ++message) {
    Waits(*message);
    queue_.push_front(std::move(*message));
  }
  while (OverBound()) {
    DropOne();
  }
}

void Outbox::Reconnected() { OweAgain(false); }

void Outbox::Rediscover() { OweAgain(true); }

void Outbox::OweAgain(bool discovery_only) {
  if (!retained_) {
    return;
  }
  const std::uint32_t slots = retained_->Slots();
  for (std::uint32_t slot = 0; slot < slots; ++slot) {
    // Slots without a state are marked too; TakeOwed passes over them.
    if (waiting_.count(slot) == 0 && (!discovery_only || retained_->IsDiscovery(slot))) {
      Owe(slot);
    }
  }
}

}  // namespace mqtt
