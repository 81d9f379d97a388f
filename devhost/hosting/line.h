#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "rtu/line_master.h"
#include "rtu/modbus_master.h"
#include "transport.h"

namespace hosting {

class Line;

// What a line tells a device on it. Every call carries the time of the event
// the line is handling.
class LineClient {
 public:
  virtual ~LineClient() = default;
  // Bytes read at now while this client's request is on the line.
  virtual void OnBytes(rtu::TimePoint now, const std::uint8_t* data, std::size_t length) = 0;
  virtual void OnReply(const rtu::Reply& reply) = 0;
  virtual void OnFailure(const rtu::Failure& failure) = 0;
  // The transport was lost (message) or is open again (empty message).
  virtual void OnPortState(rtu::TimePoint now, const std::string& message) = 0;
  // An attempt to open the lost transport again failed at now.
  virtual void OnReopenFailed(rtu::TimePoint /*now*/, const std::string& /*message*/) {}
};

// A client's place on a line, owned by the line. The line calls the client
// until its attachment goes, and detaching forgets the client's requests.
// An attachment outliving its line is attached to nothing: its line is
// closed and takes no requests.
class LineAttachment {
 public:
  LineAttachment() = default;  // attached to nothing
  ~LineAttachment() { Detach(); }
  LineAttachment(LineAttachment&& other) noexcept = default;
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
  // When the line tries to open its lost transport again; TimePoint::min()
  // while it is open or there is no line.
  rtu::TimePoint NextOpen() const;

 private:
  friend class Line;
  struct Slot {
    Line& line;
    LineClient& client;
    rtu::Tag tag;  // of the client's requests in the line's master
  };
  explicit LineAttachment(std::weak_ptr<Slot> slot) : slot_(std::move(slot)) {}
  void Detach();

  std::weak_ptr<Slot> slot_;  // expires when the line ends it or goes
};

// One transport and the Modbus master that serialises every request on it.
// A transport that is lost is reopened with back-off. The event loop passes
// in the time of every event.
class Line : private rtu::LineWriter, private rtu::ReplySink {
 public:
  // Makes the line's master, writing to and reporting to the line.
  using MasterMaker =
      std::function<std::unique_ptr<rtu::Master>(rtu::LineWriter&, rtu::ReplySink&)>;

  // An RTU line.
  Line(std::unique_ptr<Transport> transport, const rtu::LineSettings& settings);
  Line(std::unique_ptr<Transport> transport, const MasterMaker& make_master);
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // Opens the transport now; throws as Transport::Open does.
  void Open();
  // The transport could not be opened at start: tells the clients and
  // retries with the back-off of a lost one.
  void OpenLater(rtu::TimePoint now, const std::string& message) { Lose(now, message); }
  bool IsOpen() const { return transport_->IsOpen(); }
  bool IsLost() const { return lost_; }

  // The line calls client until the returned attachment goes.
  LineAttachment Attach(LineClient& client);

  // The descriptor to watch, -1 while the transport is closed; for writing
  // when WantsWrite().
  int fd() const { return Times().fd; }
  // Which open of the transport fd() belongs to (serial::NewOpenId): a new
  // one whenever the transport may have changed its descriptor.
  std::uint64_t OpenId() const { return open_id_; }
  bool WantsWrite() const { return transport_->Opening() && transport_->WantsWrite(); }
  // Whether to watch fd() at now: not while the rest of a reply under way
  // cannot all have come (rtu::Master::NextRead); OnTimer reads it then, as
  // a wake for every few bytes of it would cost more than the bytes.
  bool Watched(rtu::TimePoint now) const { return Times().read <= now; }
  // The transport is readable, or reported an error or hang-up, at now.
  void OnReadable(rtu::TimePoint now, bool hung_up);
  // Reads what came first when a read is due, then lets the master's
  // deadlines act; nothing before NextDeadline().
  void OnTimer(rtu::TimePoint now);
  std::optional<rtu::TimePoint> NextDeadline() const { return Times().deadline; }

 private:
  friend class LineAttachment;
  using Slot = LineAttachment::Slot;

  // When the line next wants its timer and its reads, and what it watches.
  // The loop asks every line at every pass; they are worked out once after
  // each change.
  struct Due {
    std::optional<rtu::TimePoint> deadline;
    rtu::TimePoint read;  // the master's NextRead
    int fd;               // the transport's
  };
  const Due& Times() const;
  // Held by each call that may change the master or the transport: Times()
  // are worked out again after it.
  class Changing {
   public:
    explicit Changing(const Line& line) : line_(line) {}
    ~Changing() { line_.due_.reset(); }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;

   private:
    const Line& line_;
  };

  void Detach(rtu::Tag tag);
  // Hands what is waiting to the client on the line or the master; false
  // when the transport was lost.
  bool ReadWaiting(rtu::TimePoint now);
  bool WriteRaw(rtu::TimePoint now, const std::uint8_t* data, std::size_t length);
  void Write(rtu::TimePoint now, const std::uint8_t* data, std::size_t length) override;
  void OnReply(const rtu::Reply& reply) override;
  void OnFailure(const rtu::Failure& failure) override;
  void Lose(rtu::TimePoint now, const std::string& message);
  // Takes one step of opening the transport (Open, Continue); Opened or FailOpening after it.
  void OpenStep(rtu::TimePoint now, void (Transport::*step)());
  // Runs a step that may change the transport's descriptor (Open, Continue,
  // Close) under a new open id.
  void Change(void (Transport::*step)());
  void Opened(rtu::TimePoint now);
  void FailOpening(rtu::TimePoint now, const std::string& message);
  void Broadcast(rtu::TimePoint now, const std::string& message);

  std::unique_ptr<Transport> transport_;
  std::uint64_t open_id_ = 0;  // of the transport's descriptor
  std::unique_ptr<rtu::Master> master_;
  std::map<rtu::Tag, std::shared_ptr<Slot>> slots_;  // each ended by its attachment
  rtu::Tag next_tag_ = 1;
  rtu::TimePoint::duration reopen_delay_;
  rtu::TimePoint reopen_at_;
  bool lost_ = false;                            // told to the clients, not yet back
  std::optional<rtu::TimePoint> opening_until_;  // an opening under way gives up then
  mutable std::optional<Due> due_;               // none: to be worked out
};

}  // namespace hosting
