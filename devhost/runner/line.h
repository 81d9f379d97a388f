#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "line_master.h"
#include "serial_port.h"

// What a line tells the devices on it.
class LineClient {
 public:
  virtual ~LineClient() = default;
  // Bytes arrived while this client's request is on the line.
  virtual void OnBytes(const std::uint8_t* data, std::size_t length) = 0;
  virtual void OnReply(const rtu::Reply& reply) = 0;
  virtual void OnFailure(const rtu::Failure& failure) = 0;
  // The port was lost (message) or is open again (empty message).
  virtual void OnPortState(const std::string& message) = 0;
};

// One serial port and the Modbus master that serialises every request on it.
// A port that goes away is reopened with back-off.
class Line : private rtu::LineWriter, private rtu::ReplySink {
 public:
  using Clock = std::chrono::steady_clock;

  Line(const std::string& path, const rtu::LineSettings& settings);

  // Opens the port now; throws std::system_error when it cannot.
  void Open();
  bool IsOpen() const { return port_ != nullptr; }
  const std::string& Path() const { return path_; }

  rtu::Tag Attach(LineClient& client);
  bool Submit(rtu::Tag tag, std::uint8_t slave, std::uint16_t start, std::uint16_t count);
  void Cancel(rtu::Tag tag) { master_.Cancel(tag); }
  // Writes raw bytes outside the master, for the host's SendData.
  bool WriteRaw(const std::uint8_t* data, std::size_t length);

  // The descriptor to watch, -1 while the port is closed.
  int fd() const { return port_ ? port_->fd() : -1; }
  // The port is readable, or reported an error or hang-up.
  void OnReadable(Clock::time_point now, bool hung_up);
  // Bytes a client handed back through its device's process(); goes to the master.
  void Feed(Clock::time_point now, const std::uint8_t* data, std::size_t length);
  void OnTimer(Clock::time_point now);
  std::optional<Clock::time_point> NextDeadline() const;

  const rtu::LineStatistics& Statistics() const { return master_.Statistics(); }

 private:
  void Write(const std::uint8_t* data, std::size_t length) override;
  void OnReply(const rtu::Reply& reply) override;
  void OnFailure(const rtu::Failure& failure) override;
  void Lose(Clock::time_point now, const std::string& message);
  void Broadcast(const std::string& message);

  std::string path_;
  serial::LineFormat format_;
  rtu::LineMaster master_;
  std::unique_ptr<serial::Port> port_;
  std::map<rtu::Tag, LineClient*> clients_;
  Clock::duration reopen_delay_;
  Clock::time_point reopen_at_;
};
