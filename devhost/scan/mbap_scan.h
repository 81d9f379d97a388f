#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "bus_scan.h"
#include "mbtcp/master.h"

namespace scan {

// Runs a plan over a Modbus TCP link, one probe at a time, as BusScan does
// on a serial line: a single read without retry. A gateway's "target failed
// to respond" is no answer; an exception of the unit is one. Pure logic.
class MbapScan final : private rtu::LineWriter, private rtu::ReplySink {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Holds all three by reference.
  MbapScan(const ScanPlan& plan, ScanLine& line, ScanListener& listener);

  void OnBytes(TimePoint now, const std::uint8_t* data, std::size_t length) {
    master_.OnBytes(now, data, length);
  }
  void OnTimer(TimePoint now);
  std::optional<TimePoint> NextDeadline() const;

  bool Done() const { return !waiting_ && next_ == plan_.Size(); }
  std::size_t ProbesDone() const { return done_; }
  // Probes answered with a frame that does not fit the read.
  std::size_t GarbledProbes() const { return garbled_probes_; }

 private:
  void Write(TimePoint now, const std::uint8_t* data, std::size_t length) override;
  void OnReply(const rtu::Reply& reply) override;
  void OnFailure(const rtu::Failure& failure) override;
  void Finish();

  const ScanPlan& plan_;
  ScanLine& line_;
  ScanListener& listener_;
  mbtcp::Master master_;
  bool waiting_ = false;  // probe next_ - 1 is out
  bool garbled_ = false;  // it got a frame that does not fit
  std::size_t next_ = 0;
  std::size_t done_ = 0;
  std::size_t garbled_probes_ = 0;
};

}  // namespace scan
