#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "rtu/attempt.h"
#include "rtu/line_master.h"
#include "rtu/modbus_master.h"

namespace mbtcp {

// Runs the read requests of every unit behind one Modbus TCP link, one at a
// time in the order queued, as a gateway puts them on its one serial line.
//
// Each transmission has a transaction id of its own, so a late reply to an
// abandoned attempt is known by its id and dropped (Fault::kLateReply): no
// out-of-step guessing is needed. A reply with the id on the line but of
// another unit, function or size fails the attempt as a frame fault; an
// exception reply ends the request as on a serial line, but the gateway's
// own "target failed to respond" and "path unavailable" count as time-outs,
// so a unit that is gone is held back as it would be on its line.
//
// A gateway sends the whole reply at once after the serial leg, so an
// attempt is given the response time-out plus the transfer of the request
// and the reply at the line's speed (settings.format) plus the byte time-out.
class Master final : public rtu::Master {
 public:
  Master(const rtu::LineSettings& settings, rtu::LineWriter& writer, rtu::ReplySink& sink);

  // rtu::Master.
  bool Submit(rtu::Tag tag, std::uint8_t slave, std::uint16_t start, std::uint16_t count) override;
  void Cancel(rtu::Tag tag) override;
  void OnBytes(TimePoint now, const std::uint8_t* data, std::size_t length) override;
  void OnTimer(TimePoint now) override;
  std::optional<TimePoint> NextDeadline() const override;
  std::optional<rtu::Tag> OnLineTag() const override;
  void OnReopened() override { buffer_.clear(); }
  TimePoint NextPoll(std::uint8_t slave) const override { return backoff_.NextPoll(slave); }
  const rtu::LineStatistics& Statistics() const override { return statistics_; }

 private:
  using Pending = rtu::Attempt;
  struct InFlight {
    Pending pending;
    std::uint16_t transaction;
    TimePoint deadline;
    bool cancelled = false;
    bool probe = false;  // one attempt only: the unit is held back
  };

  void SendNext(TimePoint now);
  void HandleFrame(TimePoint now, const std::uint8_t* frame, std::size_t length);
  // The PDU is a reply of the request's size or an exception reply.
  void Answered(TimePoint now, const std::uint8_t* pdu);
  void FailAttempt(TimePoint now, rtu::Fault fault);

  rtu::LineSettings settings_;
  rtu::LineWriter& writer_;
  rtu::ReplySink& sink_;
  rtu::SlaveBackoff backoff_;
  rtu::LineStatistics statistics_;
  std::deque<Pending> queue_;
  std::optional<InFlight> in_flight_;
  std::uint16_t next_transaction_ = 1;
  std::vector<std::uint8_t> buffer_;      // bytes of frames not yet complete
  std::vector<std::uint16_t> registers_;  // of the reply being delivered
};

}  // namespace mbtcp
