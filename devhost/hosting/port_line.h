#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "rtu/line_master.h"
#include "serial/serial_port.h"

namespace hosting {

class PortLine;

// What a line tells a device on it. Every call carries the time of the event
// the line is handling.
class LineClient {
 public:
  virtual ~LineClient() = default;
  // Bytes read at now while this client's request is on the line.
  virtual void OnBytes(rtu::TimePoint now, const std::uint8_t* data, std::size_t length) = 0;
  virtual void OnReply(const rtu::Reply& reply) = 0;
  virtual void OnFailure(const rtu::Failure& failure) = 0;
  // The port was lost (message) or is open again (empty message).
  virtual void OnPortState(rtu::TimePoint now, const std::string& message) = 0;
};

// A client's place on a line. The line calls the client until the
// attachment goes, and detaching forgets the client's requests. An
// attachment outliving its line is attached to nothing: its line is closed
// and takes no requests.
class LineAttachment {
 public:
  LineAttachment() = default;  // attached to nothing
  ~LineAttachment() { Detach(); }
  LineAttachment(LineAttachment&& other) noexcept;
  LineAttachment& operator=(LineAttachment&& other) noexcept;
  LineAttachment(const LineAttachment&) = delete;
  LineAttachment& operator=(const LineAttachment&) = delete;

  bool IsOpen() const;
  // Queues a read; false when it is out of range or there is no line.
  bool Submit(std::uint8_t slave, std::uint16_t start, std::uint16_t count);
  // Forgets this client's requests; one on the line runs out unreported.
  void Cancel();
  // Writes raw bytes outside the master at now.
  bool WriteRaw(rtu::TimePoint now, const std::uint8_t* data, std::size_t length);
  // Hands the master bytes read at now.
  void Feed(rtu::TimePoint now, const std::uint8_t* data, std::size_t length);
  // Counters of one slave on the line; zero without a line.
  rtu::Counters Counters(std::uint8_t slave) const;
  // When the line's back-off lets the slave be asked again; TimePoint::min()
  // when it is not held back or there is no line.
  rtu::TimePoint NextPoll(std::uint8_t slave) const;

 private:
  friend class PortLine;
  LineAttachment(std::weak_ptr<PortLine*> line, rtu::Tag tag) : line_(std::move(line)), tag_(tag) {}
  // The line, or null once it is gone.
  PortLine* Attached() const;
  void Detach();

  std::weak_ptr<PortLine*> line_;  // expires with the line
  rtu::Tag tag_ = 0;
};

// One serial port and the Modbus master that serialises every request on it.
// A port that goes away is reopened with back-off. The event loop passes in
// the time of every event.
class PortLine : private rtu::LineWriter, private rtu::ReplySink {
 public:
  PortLine(const std::string& path, const rtu::LineSettings& settings);
  PortLine(const PortLine&) = delete;
  PortLine& operator=(const PortLine&) = delete;

  // Opens the port now; throws std::system_error when it cannot.
  void Open();
  // The port could not be opened at start: tells the clients and retries with
  // the back-off of a lost port.
  void OpenLater(rtu::TimePoint now, const std::string& message) { Lose(now, message); }
  bool IsOpen() const { return port_ != nullptr; }

  // The line calls client until the returned attachment goes.
  LineAttachment Attach(LineClient& client);

  // The descriptor to watch, -1 while the port is closed.
  int fd() const { return port_ ? port_->fd() : -1; }
  // The port is readable, or reported an error or hang-up, at now.
  void OnReadable(rtu::TimePoint now, bool hung_up);
  void OnTimer(rtu::TimePoint now);
  std::optional<rtu::TimePoint> NextDeadline() const;

 private:
  friend class LineAttachment;

  void Detach(rtu::Tag tag);
  bool WriteRaw(rtu::TimePoint now, const std::uint8_t* data, std::size_t length);
  void Write(rtu::TimePoint now, const std::uint8_t* data, std::size_t length) override;
  void OnReply(const rtu::Reply& reply) override;
  void OnFailure(const rtu::Failure& failure) override;
  void Lose(rtu::TimePoint now, const std::string& message);
  void Broadcast(rtu::TimePoint now, const std::string& message);

  std::string path_;
  serial::LineFormat format_;
  rtu::LineMaster master_;
  std::unique_ptr<serial::Port> port_;
  std::map<rtu::Tag, LineClient*> clients_;  // each removed by its attachment
  rtu::Tag next_tag_ = 1;
  rtu::TimePoint::duration reopen_delay_;
  rtu::TimePoint reopen_at_;
  std::shared_ptr<PortLine*> self_;  // what attachments watch for the line's end
};

}  // namespace hosting
