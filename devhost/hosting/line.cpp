/*
 * Runs one transport for several clients: it routes the bytes read, passes on the master's replies
 * and failures by tag, and reopens after a loss with growing delays. The loop calls OnReadable and
 * OnTimer; a request goes from an attachment through the master and back to Write, and its bytes
 * return through ReadWaiting. Attachments hold weak references to slots the line owns, so they
 * turn inert when the line goes. Deadlines are cached in due_, so a call that may change the
 * master or the transport must hold a Changing.
 */
#include "line.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "io/open_id.h"

namespace hosting {

LineAttachment& LineAttachment::operator=(LineAttachment&& other) noexcept {
  if (this != &other) {
    // The old place must be given up first, or its client would stay in the line's map with no
    // attachment to end it.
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
  if (!slot) {
    return false;
  }
  // Drops the cached times when the call returns, since a new request can move the master's
  // deadline.
  const Line::Changing changing(slot->line);
  return slot->line.master_->Submit(slot->tag, slave, start, count);
}

void LineAttachment::Cancel() {
  if (const std::shared_ptr<Slot> slot = slot_.lock()) {
    const Line::Changing changing(slot->line);
    slot->line.master_->Cancel(slot->tag);
  }
}

bool LineAttachment::WriteRaw(rtu::TimePoint now, const std::uint8_t* data, std::size_t length) {
  const std::shared_ptr<Slot> slot = slot_.lock();
  return slot && slot->line.WriteRaw(now, data, length);
}

void LineAttachment::Feed(rtu::TimePoint now, const std::uint8_t* data, std::size_t length) {
  if (const std::shared_ptr<Slot> slot = slot_.lock()) {
    const Line::Changing changing(slot->line);
    slot->line.master_->OnBytes(now, data, length);
  }
}

rtu::Counters LineAttachment::Counters(std::uint8_t slave) const {
  const std::shared_ptr<Slot> slot = slot_.lock();
  return slot ? slot->line.master_->Statistics().Slave(slave) : rtu::Counters{};
}

rtu::TimePoint LineAttachment::NextPoll(std::uint8_t slave) const {
  const std::shared_ptr<Slot> slot = slot_.lock();
  return slot ? slot->line.master_->NextPoll(slave) : rtu::TimePoint::min();
}

rtu::TimePoint LineAttachment::NextOpen() const {
  const std::shared_ptr<Slot> slot = slot_.lock();
  return slot && slot->line.lost_ ? slot->line.reopen_at_ : rtu::TimePoint::min();
}

Line::Line(std::unique_ptr<Transport> transport, const rtu::LineSettings& settings)
    : Line(std::move(transport), [settings](rtu::LineWriter& writer, rtu::ReplySink& sink) {
        return std::make_unique<rtu::LineMaster>(settings, writer, sink);
      }) {}

// The master is made before slots_ and the reopen fields are initialised, so make_master may keep
// the two references but not call through them yet. With reopen_at_ at the minimum, a line never
// opened is due at once.
Line::Line(std::unique_ptr<Transport> transport, const MasterMaker& make_master)
    : transport_(std::move(transport)),
      master_(make_master(*this, *this)),
      reopen_delay_(transport_->Reopen().first),
      reopen_at_(rtu::TimePoint::min()) {}

void Line::Open() {
  const Changing changing(*this);
  Change(&Transport::Open);
  reopen_delay_ = transport_->Reopen().first;
}

LineAttachment Line::Attach(LineClient& client) {
  const rtu::Tag tag = next_tag_++;
  const auto slot = std::make_shared<Slot>(Slot{*this, client, tag});
  slots_[tag] = slot;
  return LineAttachment(slot);
}

void Line::Detach(rtu::Tag tag) {
  const Changing changing(*this);
  master_->Cancel(tag);
  slots_.erase(tag);
}

bool Line::WriteRaw(rtu::TimePoint now, const std::uint8_t* data, std::size_t length) {
  const Changing changing(*this);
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
  const Changing changing(*this);
  if (transport_->Opening()) {
    OpenStep(now, &Transport::Continue);
    return;
  }
  // A false result means ReadWaiting has already reported the loss, so there is nothing left to
  // do.
  if (!transport_->IsOpen() || !ReadWaiting(now)) {
    return;
  }
  if (hung_up && transport_->IsOpen()) {
    Lose(now, "lost " + transport_->Name() + ": hang-up");
  }
}

bool Line::ReadWaiting(rtu::TimePoint now) {
  std::uint8_t buffer[512];
  try {
    // A short read took all there was: what comes later wakes the loop
    // again. Handling bytes may lose the transport (a failed write), so look
    // again each time.
    for (std::size_t got = sizeof buffer; got == sizeof buffer && transport_->IsOpen();) {
      // With 700 bytes waiting, the first read fills all 512 and the loop reads again; the second
      // gets 188 and ends it.
      got = transport_->Read(buffer, sizeof buffer);
      if (got == 0) {
        break;
      }
      // Asked for each chunk, as handling the last one may have ended a request or started
      // another. The client that owns the request sees the raw bytes first and can pass them on
      // with Feed; with no owner the master gets them directly.
      const std::optional<rtu::Tag> owner = master_->OnLineTag();
      const auto slot = owner ? slots_.find(*owner) : slots_.end();
      if (slot != slots_.end()) {
        slot->second->client.OnBytes(now, buffer, got);
      } else {
        master_->OnBytes(now, buffer, got);
      }
    }
  } catch (const std::system_error& lost) {
    Lose(now, lost.what());
    return false;
  }
  return true;
}

void Line::OnTimer(rtu::TimePoint now) {
  // The master wants its timer no earlier either (rtu::Master::NextDeadline).
  if (const std::optional<rtu::TimePoint>& due = Times().deadline; !due || now < *due) {
    return;
  }
  const Changing changing(*this);
  if (transport_->Opening()) {
    // The first pass starts the clock: with a timeout of 3 s and a first pass at 10 s, the opening
    // fails on the first pass at or after 13 s.
    if (!opening_until_) {
      opening_until_ = now + transport_->OpeningTimeout();
    } else if (now >= *opening_until_) {
      FailOpening(now, transport_->Name() + ": no connection within " +
                           std::to_string(transport_->OpeningTimeout().count()) + " ms");
    }
  } else if (!transport_->IsOpen() && now >= reopen_at_) {
    OpenStep(now, &Transport::Open);
  } else if (transport_->IsOpen() && master_->NextRead() != rtu::TimePoint::min() &&
             now >= master_->NextRead()) {
    ReadWaiting(now);
  }
  // Last, so that a reply already waiting is read before the master can time its request out.
  master_->OnTimer(now);
}

const Line::Due& Line::Times() const {
  if (due_) {
    return *due_;
  }
  std::optional<rtu::TimePoint> deadline = master_->NextDeadline();
  std::optional<rtu::TimePoint> own;
  if (transport_->IsOpen() && master_->NextRead() != rtu::TimePoint::min()) {
    own = master_->NextRead();
  } else if (transport_->Opening()) {
    // Before the first pass has set it, at once.
    own = opening_until_.value_or(rtu::TimePoint::min());
  } else if (!transport_->IsOpen()) {
    own = reopen_at_;
  }
  // The earlier of the two wins: a master deadline at 120 ms and a read at 80 ms give 80 ms.
  if (own && (!deadline || *own < *deadline)) {
    deadline = own;
  }
  return due_.emplace(Due{deadline, master_->NextRead(), transport_->fd()});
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
  const Changing changing(*this);
  // Closed and rescheduled before the broadcast, so clients that ask IsOpen or NextOpen from
  // OnPortState see the loss.
  Change(&Transport::Close);
  opening_until_.reset();
  reopen_at_ = now + reopen_delay_;
  lost_ = true;
  Broadcast(now, message);
}

void Line::OpenStep(rtu::TimePoint now, void (Transport::*step)()) {
  try {
    Change(step);
    if (transport_->IsOpen()) {
      Opened(now);
    }
  } catch (const std::system_error& failed) {
    FailOpening(now, failed.what());
  }
}

void Line::Change(void (Transport::*step)()) {
  // Set before the step so that a step that throws has a new id too. A closed descriptor's number
  // can be reused, so the number alone would not show the change.
  open_id_ = serial::NewOpenId();
  (transport_.get()->*step)();
}

void Line::Opened(rtu::TimePoint now) {
  opening_until_.reset();
  reopen_delay_ = transport_->Reopen().first;
  master_->OnReopened();
  // Only clients told of a loss hear of the return; an opening without one is silent.
  if (lost_) {
    lost_ = false;
    Broadcast(now, "");
  }
}

void Line::FailOpening(rtu::TimePoint now, const std::string& message) {
  if (!lost_) {
    Lose(now, message);  // the first opening: the clients hear of it as of a loss
    return;
  }
  Change(&Transport::Close);
  opening_until_.reset();
  reopen_at_ = now + reopen_delay_;
  // Doubled after use, so the first delay applies twice: with a first of 1 s and a most of 5 s,
  // the waits are 1 s after the loss, then 1, 2, 4 and 5 s after failures.
  reopen_delay_ = std::min<rtu::TimePoint::duration>(2 * reopen_delay_, transport_->Reopen().most);
  for (const auto& [tag, slot] : slots_) {
    slot->client.OnReopenFailed(now, message);
  }
}

void Line::Broadcast(rtu::TimePoint now, const std::string& message) {
  for (const auto& [tag, slot] : slots_) {
    slot->client.OnPortState(now, message);
  }
}

}  // namespace hosting
