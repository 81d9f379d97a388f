/*
 * Shares one serial port between clients that are told apart by tag, and reopens the port after a
 * loss. A request goes from an attachment to the master and back to Write; bytes read go to the
 * client whose request is on the line, or to the master when there is none. An empty port_ means
 * the port is closed, and OnTimer then tries it again from reopen_at_ on. Attachments reach the
 * line through a weak pointer, so one that outlives it does nothing.
 */
#include "port_line.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace hosting {
namespace {

constexpr std::chrono::milliseconds kFirstReopenDelay{500};
constexpr std::chrono::milliseconds kMaxReopenDelay{10000};

}  // namespace

// The source is left with tag 0 and an empty pointer, so a Detach on it finds no line and leaves
// the moved client attached.
LineAttachment::LineAttachment(LineAttachment&& other) noexcept
    : line_(std::move(other.line_)), tag_(std::exchange(other.tag_, 0)) {}

LineAttachment& LineAttachment::operator=(LineAttachment&& other) noexcept {
  if (this != &other) {
    Detach();
    line_ = std::move(other.line_);
    tag_ = std::exchange(other.tag_, 0);
  }
  return *this;
}

PortLine* LineAttachment::Attached() const {
  // self_ keeps the pointer alive, so this lock fails once the line is destroyed and callers get
  // null.
  const std::shared_ptr<PortLine*> line = line_.lock();
  return line ? *line : nullptr;
}

void LineAttachment::Detach() {
  if (PortLine* line = Attached()) {
    line->Detach(tag_);
  }
  line_.reset();
}

bool LineAttachment::IsOpen() const {
  const PortLine* line = Attached();
  return line != nullptr && line->IsOpen();
}

bool LineAttachment::Submit(std::uint8_t slave, std::uint16_t start, std::uint16_t count) {
  PortLine* line = Attached();
  return line != nullptr && line->master_.Submit(tag_, slave, start, count);
}

void LineAttachment::Cancel() {
  if (PortLine* line = Attached()) {
    line->master_.Cancel(tag_);
  }
}

bool LineAttachment::WriteRaw(rtu::TimePoint now, const std::uint8_t* data, std::size_t length) {
  PortLine* line = Attached();
  return line != nullptr && line->WriteRaw(now, data, length);
}

void LineAttachment::Feed(rtu::TimePoint now, const std::uint8_t* data, std::size_t length) {
  if (PortLine* line = Attached()) {
    line->master_.OnBytes(now, data, length);
  }
}

rtu::Counters LineAttachment::Counters(std::uint8_t slave) const {
  const PortLine* line = Attached();
  return line != nullptr ? line->master_.Statistics().Slave(slave) : rtu::Counters{};
}

rtu::TimePoint LineAttachment::NextPoll(std::uint8_t slave) const {
  const PortLine* line = Attached();
  return line != nullptr ? line->master_.NextPoll(slave) : rtu::TimePoint::min();
}

PortLine::PortLine(const std::string& path, const rtu::LineSettings& settings)
    : path_(path),
      format_(settings.format),
      master_(settings, *this, *this),
      reopen_delay_(kFirstReopenDelay),
      reopen_at_(rtu::TimePoint::min()),
      self_(std::make_shared<PortLine*>(this)) {}

void PortLine::Open() {
  // When opening throws, the delay below is not reset, so the back-off in OnTimer goes on growing.
  port_ = std::make_unique<serial::Port>(path_, format_);
  reopen_delay_ = kFirstReopenDelay;
}

LineAttachment PortLine::Attach(LineClient& client) {
  const rtu::Tag tag = next_tag_++;
  clients_[tag] = &client;
  return LineAttachment(self_, tag);
}

void PortLine::Detach(rtu::Tag tag) {
  master_.Cancel(tag);
  clients_.erase(tag);
}

bool PortLine::WriteRaw(rtu::TimePoint now, const std::uint8_t* data, std::size_t length) {
  if (!port_) {
    return false;
  }
  try {
    port_->Write(data, length);
    return true;
  } catch (const std::system_error& lost) {
    Lose(now, lost.what());
    return false;
  }
}

void PortLine::OnReadable(rtu::TimePoint now, bool hung_up) {
  if (!port_) {
    return;
  }
  std::uint8_t buffer[512];
  try {
    // Handling bytes may lose the port (a failed write), so look again each time.
    for (std::size_t got; port_ && (got = port_->Read(buffer, sizeof buffer)) > 0;) {
      // Looked up for each chunk, since handling the last one may change which request is on the
      // line.
      const std::optional<rtu::Tag> owner = master_.OnLineTag();
      const auto client = owner ? clients_.find(*owner) : clients_.end();
      if (client != clients_.end()) {
        client->second->OnBytes(now, buffer, got);
      } else {
        master_.OnBytes(now, buffer, got);
      }
    }
  } catch (const std::system_error& lost) {
    Lose(now, lost.what());
    return;
  }
  // What arrived before the hang-up has been read by now; port_ is tested again because a
  // handler's failed write may already have reported the loss.
  if (hung_up && port_) {
    Lose(now, "lost " + path_ + ": hang-up");
  }
}

void PortLine::OnTimer(rtu::TimePoint now) {
  if (!port_ && now >= reopen_at_) {
    try {
      Open();
      Broadcast(now, "");
    } catch (const std::system_error&) {
      reopen_at_ = now + reopen_delay_;
      // The next attempt is set before doubling, so after a loss at 0 the tries come at about 500
      // ms, 1 s, 2 s and 4 s, and the gaps stop growing at 10 s.
      reopen_delay_ = std::min<rtu::TimePoint::duration>(2 * reopen_delay_, kMaxReopenDelay);
    }
  }
  master_.OnTimer(now);
}

std::optional<rtu::TimePoint> PortLine::NextDeadline() const {
  std::optional<rtu::TimePoint> deadline = master_.NextDeadline();
  // The earlier of the reopen time and the master's deadline wins; reopen_at_ starts at the
  // minimum, so a port never opened is due at once.
  if (!port_ && (!deadline || reopen_at_ < *deadline)) {
    deadline = reopen_at_;
  }
  return deadline;
}

void PortLine::Write(rtu::TimePoint now, const std::uint8_t* data, std::size_t length) {
  // Without a port the request goes nowhere and times out like a silent line.
  WriteRaw(now, data, length);
}

void PortLine::OnReply(const rtu::Reply& reply) {
  // A tag no longer in clients_ belongs to a detached client, and its reply is dropped.
  if (const auto client = clients_.find(reply.tag); client != clients_.end()) {
    client->second->OnReply(reply);
  }
}

void PortLine::OnFailure(const rtu::Failure& failure) {
  if (const auto client = clients_.find(failure.tag); client != clients_.end()) {
    client->second->OnFailure(failure);
  }
}

void PortLine::Lose(rtu::TimePoint now, const std::string& message) {
  // Reset before the broadcast, so that a client writing from OnPortState gets false instead of
  // using the lost port.
  port_.reset();
  reopen_at_ = now + reopen_delay_;
  Broadcast(now, message);
}

void PortLine::Broadcast(rtu::TimePoint now, const std::string& message) {
  for (const auto& [tag, client] : clients_) {
    client->OnPortState(now, message);
  }
}

}  // namespace hosting
