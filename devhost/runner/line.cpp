/*
 * Joins one serial port, the Modbus master and the devices attached by tag. Requests go through
 * the master to Write; bytes that arrive go to the device whose request is on the line, which
 * hands them back through Feed, and the master's replies return to the client with that tag. A
 * read or write error closes the port, tells every client, and leaves OnTimer to reopen it.
 */
#include "line.h"

#include <algorithm>
#include <system_error>

namespace {

constexpr std::chrono::milliseconds kFirstReopenDelay{500};
constexpr std::chrono::milliseconds kMaxReopenDelay{10000};

}  // namespace

// With reopen_at_ at the earliest time, a line that was never opened is tried at the first
// OnTimer.
Line::Line(const std::string& path, const rtu::LineSettings& settings)
    : path_(path),
      format_(settings.format),
      master_(settings, *this, *this),
      reopen_delay_(kFirstReopenDelay),
      reopen_at_(Clock::time_point::min()) {}

// The delay goes back to its start only after the port has opened, because a failure throws before
// that line.
void Line::Open() {
  port_ = std::make_unique<serial::Port>(path_, format_);
  reopen_delay_ = kFirstReopenDelay;
}

// Tags count up from 1 and entries are never removed, so no tag is given twice.
rtu::Tag Line::Attach(LineClient& client) {
  const auto tag = static_cast<rtu::Tag>(clients_.size() + 1);
  clients_[tag] = &client;
  return tag;
}

bool Line::Submit(rtu::Tag tag, std::uint8_t slave, std::uint16_t start, std::uint16_t count) {
  return master_.Submit(tag, slave, start, count);
}

bool Line::WriteRaw(const std::uint8_t* data, std::size_t length) {
  if (!port_) {
    return false;
  }
  try {
    port_->Write(data, length);
    return true;
  } catch (const std::system_error& lost) {
    Lose(Clock::now(), lost.what());
    return false;
  }
}

void Line::OnReadable(Clock::time_point now, bool hung_up) {
  if (!port_) {
    return;
  }
  std::uint8_t buffer[512];
  try {
    // Handling bytes may lose the port (a failed write), so look again each time.
    for (std::size_t got; port_ && (got = port_->Read(buffer, sizeof buffer)) > 0;) {
      // Asked again for every chunk, since handling one may finish a request and put another
      // device's on the line. With no owner the bytes go straight to the master.
      const std::optional<rtu::Tag> owner = master_.OnLineTag();
      const auto client = owner ? clients_.find(*owner) : clients_.end();
      if (client != clients_.end()) {
        client->second->OnBytes(buffer, got);
      } else {
        master_.OnBytes(now, buffer, got);
      }
    }
  } catch (const std::system_error& lost) {
    Lose(now, lost.what());
    return;
  }
  // Comes after the reading, so bytes that arrived before the hang-up are still handled.
  if (hung_up && port_) {
    Lose(now, "lost " + path_ + ": hang-up");
  }
}

void Line::Feed(Clock::time_point now, const std::uint8_t* data, std::size_t length) {
  master_.OnBytes(now, data, length);
}

void Line::OnTimer(Clock::time_point now) {
  if (!port_ && now >= reopen_at_) {
    try {
      Open();
      Broadcast("");
    } catch (const std::system_error&) {
      // If every attempt fails, the waits after a loss are 0.5, 0.5, 1, 2, 4, 8 and then 10 s each
      // time.
      reopen_at_ = now + reopen_delay_;
      reopen_delay_ = std::min<Clock::duration>(2 * reopen_delay_, kMaxReopenDelay);
    }
  }
  // Runs with the port closed too, so waiting requests still time out.
  master_.OnTimer(now);
}

std::optional<Line::Clock::time_point> Line::NextDeadline() const {
  std::optional<Clock::time_point> deadline = master_.NextDeadline();
  // A closed port also needs a wake-up for its next attempt, whichever comes first.
  if (!port_ && (!deadline || reopen_at_ < *deadline)) {
    deadline = reopen_at_;
  }
  return deadline;
}

void Line::Write(const std::uint8_t* data, std::size_t length) {
  // Without a port the request goes nowhere and times out like a silent line.
  WriteRaw(data, length);
}

void Line::OnReply(const rtu::Reply& reply) {
  if (const auto client = clients_.find(reply.tag); client != clients_.end()) {
    client->second->OnReply(reply);
  }
}

void Line::OnFailure(const rtu::Failure& failure) {
  if (const auto client = clients_.find(failure.tag); client != clients_.end()) {
    client->second->OnFailure(failure);
  }
}

void Line::Lose(Clock::time_point now, const std::string& message) {
  // The port goes before the clients are told, so they already see IsOpen() as false.
  port_.reset();
  reopen_at_ = now + reopen_delay_;
  Broadcast(message);
}

void Line::Broadcast(const std::string& message) {
  for (const auto& [tag, client] : clients_) {
    client->OnPortState(message);
  }
}
