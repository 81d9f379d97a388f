#include "line.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace hosting {
namespace {

constexpr std::chrono::milliseconds kFirstReopenDelay{500};
constexpr std::chrono::milliseconds kMaxReopenDelay{10000};

}  // namespace

LineAttachment& LineAttachment::operator=(LineAttachment&& other) noexcept {
  if (this != &other) {
    Detach();
    slot_ = std::move(other.slot_);
  }
  return *this;
}

void LineAttachment::Detach() {
  if (const std::shared_ptr<Slot> slot = slot_.lock()) {
    slot->line.Detach(slot->tag);
  }
  slot_.reset();
}

bool LineAttachment::IsOpen() const {
  const std::shared_ptr<Slot> slot = slot_.lock();
  return slot && slot->line.IsOpen();
}

bool LineAttachment::Submit(std::uint8_t slave, std::uint16_t start, std::uint16_t count) {
  const std::shared_ptr<Slot> slot = slot_.lock();
  return slot && slot->line.master_.Submit(slot->tag, slave, start, count);
}

void LineAttachment::Cancel() {
  if (const std::shared_ptr<Slot> slot = slot_.lock()) {
    slot->line.master_.Cancel(slot->tag);
  }
}

bool LineAttachment::WriteRaw(rtu::TimePoint now, const std::uint8_t* data, std::size_t length) {
  const std::shared_ptr<Slot> slot = slot_.lock();
  return slot && slot->line.WriteRaw(now, data, length);
}

void LineAttachment::Feed(rtu::TimePoint now, const std::uint8_t* data, std::size_t length) {
  if (const std::shared_ptr<Slot> slot = slot_.lock()) {
    slot->line.master_.OnBytes(now, data, length);
  }
}

rtu::Counters LineAttachment::Counters(std::uint8_t slave) const {
  const std::shared_ptr<Slot> slot = slot_.lock();
  return slot ? slot->line.master_.Statistics().Slave(slave) : rtu::Counters{};
}

rtu::TimePoint LineAttachment::NextPoll(std::uint8_t slave) const {
  const std::shared_ptr<Slot> slot = slot_.lock();
  return slot ? slot->line.master_.NextPoll(slave) : rtu::TimePoint::min();
}

Line::Line(std::unique_ptr<Transport> transport, const rtu::LineSettings& settings)
    : transport_(std::move(transport)),
      master_(settings, *this, *this),
      reopen_delay_(kFirstReopenDelay),
      reopen_at_(rtu::TimePoint::min()) {}

void Line::Open() {
  transport_->Open();
  reopen_delay_ = kFirstReopenDelay;
}

LineAttachment Line::Attach(LineClient& client) {
  const rtu::Tag tag = next_tag_++;
  const auto slot = std::make_shared<Slot>(Slot{*this, client, tag});
  slots_[tag] = slot;
  return LineAttachment(slot);
}

void Line::Detach(rtu::Tag tag) {
  master_.Cancel(tag);
  slots_.erase(tag);
}

bool Line::WriteRaw(rtu::TimePoint now, const std::uint8_t* data, std::size_t length) {
  if (!transport_->IsOpen()) {
    return false;
  }
  try {
    transport_->Write(data, length);
    return true;
  } catch (const std::system_error& lost) {
    Lose(now, lost.what());
    return false;
  }
}

void Line::OnReadable(rtu::TimePoint now, bool hung_up) {
  if (!transport_->IsOpen()) {
    return;
  }
  std::uint8_t buffer[512];
  try {
    // Handling bytes may lose the transport (a failed write), so look again each time.
    for (std::size_t got;
         transport_->IsOpen() && (got = transport_->Read(buffer, sizeof buffer)) > 0;) {
      const std::optional<rtu::Tag> owner = master_.OnLineTag();
      const auto slot = owner ? slots_.find(*owner) : slots_.end();
      if (slot != slots_.end()) {
        slot->second->client.OnBytes(now, buffer, got);
      } else {
        master_.OnBytes(now, buffer, got);
      }
    }
  } catch (const std::system_error& lost) {
    Lose(now, lost.what());
    return;
  }
  if (hung_up && transport_->IsOpen()) {
    Lose(now, "lost " + transport_->Name() + ": hang-up");
  }
}

void Line::OnTimer(rtu::TimePoint now) {
  if (!transport_->IsOpen() && now >= reopen_at_) {
    try {
      Open();
      Broadcast(now, "");
    } catch (const std::system_error&) {
      reopen_at_ = now + reopen_delay_;
      reopen_delay_ = std::min<rtu::TimePoint::duration>(2 * reopen_delay_, kMaxReopenDelay);
    }
  }
  master_.OnTimer(now);
}

std::optional<rtu::TimePoint> Line::NextDeadline() const {
  std::optional<rtu::TimePoint> deadline = master_.NextDeadline();
  if (!transport_->IsOpen() && (!deadline || reopen_at_ < *deadline)) {
    deadline = reopen_at_;
  }
  return deadline;
}

void Line::Write(rtu::TimePoint now, const std::uint8_t* data, std::size_t length) {
  // Without a transport the request goes nowhere and times out like a silent line.
  WriteRaw(now, data, length);
}

void Line::OnReply(const rtu::Reply& reply) {
  if (const auto slot = slots_.find(reply.tag); slot != slots_.end()) {
    slot->second->client.OnReply(reply);
  }
}

void Line::OnFailure(const rtu::Failure& failure) {
  if (const auto slot = slots_.find(failure.tag); slot != slots_.end()) {
    slot->second->client.OnFailure(failure);
  }
}

void Line::Lose(rtu::TimePoint now, const std::string& message) {
  transport_->Close();
  reopen_at_ = now + reopen_delay_;
  Broadcast(now, message);
}

void Line::Broadcast(rtu::TimePoint now, const std::string& message) {
  for (const auto& [tag, slot] : slots_) {
    slot->client.OnPortState(now, message);
  }
}

}  // namespace hosting
