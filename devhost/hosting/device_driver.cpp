/*
 * Runs the polling of one plug-in device between its line and the host services. OnTimer starts a
 * cycle, the plug-in's reads arrive at ReadRegisters and go to the line, and the line answers
 * through OnReply or OnFailure, which feed the plug-in, the state and the events. requests_out_
 * ties these together: a cycle waits while it is above zero, and no new one starts until it is
 * back at zero. The line's entry points set now_ before anything else, as Process and SendData
 * take their time from it.
 */
#include "device_driver.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace hosting {
namespace {

// Give-ups in a row after which the host calls the device stalled.
constexpr unsigned kStalledAfter = 3;

// Without a default label, a compiler that checks enum switches can point out a fault left out
// here. The faults that only break, such as a truncated reply, count as timeouts.
services::ErrorKind ErrorKindOf(rtu::Fault fault) {
  switch (fault) {
    case rtu::Fault::kBadCrc:
      return services::ErrorKind::kCrc;
    case rtu::Fault::kException:
      return services::ErrorKind::kException;
    case rtu::Fault::kWrongSlave:
    case rtu::Fault::kWrongFunction:
    case rtu::Fault::kWrongByteCount:
    case rtu::Fault::kGarbage:
    case rtu::Fault::kEchoMismatch:
    case rtu::Fault::kOutOfStep:
    case rtu::Fault::kLateReply:
      return services::ErrorKind::kFrame;
    case rtu::Fault::kTimeout:
    case rtu::Fault::kTruncated:
    case rtu::Fault::kGiveUp:
      break;
  }
  return services::ErrorKind::kTimeout;
}

std::string Describe(const rtu::Failure& failure) {
  const rtu::ReadRequest& request = failure.request;
  std::string text = std::string(rtu::FaultName(failure.fault)) + " reading " +
                     std::to_string(request.count) + " registers from " +
                     std::to_string(request.start) + " of slave " + std::to_string(request.slave) +
                     ", attempt " + std::to_string(failure.attempt);
  if (failure.fault == rtu::Fault::kException) {
    text += ", exception code " + std::to_string(failure.exception_code);
  }
  return text;
}

// The clock counts whole ticks, so the cast drops what is left below one tick.
std::chrono::steady_clock::duration Seconds(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
}

}  // namespace

DeviceDriver::DeviceDriver(const DeviceConfig& config, std::unique_ptr<SMDSPDevice> device,
                           const HostServices::Shared& shared,
                           const profile::DeviceProfile& profile)
    : config_(config),
      services_(config.device_id, services::ReadAnalogPoints(config.limits), shared, profile, now_),
      state_(config.device_id),
      device_(std::move(device)),
      modbus_(dynamic_cast<SPModbus*>(device_.get())) {
  // A null device ends here too, since the cast of null gives null. Past this check the other
  // methods use modbus_ and device_ untested.
  if (modbus_ == nullptr) {
    throw std::runtime_error("the plug-in's device is no Modbus device");
  }
  attachment_ = AttachServices(*device_, services_, *this);
}

void DeviceDriver::Configure() {
  try {
    device_->Init(std::weak_ptr<SMDController>(), config_.device_id, Json::Value());
    device_->InitSetting(config_.settings);
    // Reached only when both calls above returned; until then OnTimer starts no cycle.
    active_ = true;
    services_.ReportState(state_.Report({Clock::now(), services::WallClock::now()}));
  } catch (const std::exception& error) {
    services_.ReportPluginError("InitSetting", error);
  }
  // The device keeps what it needs of them.
  config_.settings = Json::Value();
}

void DeviceDriver::Retire() {
  // Cancelled first, so that no request of the old cycle stays counted once the device is
  // inactive.
  AbandonCycle();
  active_ = false;
  services_.ReportState(state_.OnStopped({Clock::now(), services::WallClock::now()}));
}

void DeviceDriver::OnTimer(Clock::time_point now) {
  // Comes before the active check, so errors held back are still summed up for a device that takes
  // no part in polling.
  ReportHeldBackErrors(now);
  if (!active_) {
    return;
  }
  now_ = now;
  // The wall clock only when the record turns stale.
  if (const auto stale_at = state_.NextDeadline(); stale_at && now >= *stale_at) {
    Report(state_.OnTimer(At()));
  }
  if (CycleWaiting() || !place_.IsOpen() || now < next_start_) {
    return;
  }
  // Counted from this call, not from the time the cycle was due, so a late timer shifts the later
  // cycles instead of bunching them: with 1 s between starts, a cycle due at 10.0 and begun at
  // 10.3 is followed by one at 11.3. Set before the plug-in runs, so a device that throws also
  // waits its interval.
  next_start_ = now + Seconds(config_.interval_seconds);
  try {
    device_->RefreshStatus();
  } catch (const std::exception& error) {
    // The plug-in may have submitted reads before it threw; left counted, they would keep the
    // cycle waiting.
    AbandonCycle();
    services_.ReportPluginError("RefreshStatus", error);
  }
}

std::optional<DeviceDriver::Clock::time_point> DeviceDriver::NextDeadline() const {
  if (!active_ || CycleWaiting() || !place_.IsOpen()) {
    return std::nullopt;
  }
  return next_start_;
}

int DeviceDriver::RefreshStatus(SMDSPDevice& /*device*/) { return 1; }

void DeviceDriver::Reset(SMDSPDevice& /*device*/) { AbandonCycle(); }

int DeviceDriver::ReadRegisters(SPModbus& /*device*/, int start, int count) {
  // start is tested before it is narrowed to 16 bits: 65536 would turn into register 0. Submit is
  // not reached when the test fails.
  if (start < 0 || start > 0xFFFF || count < 0 ||
      !place_.Submit(static_cast<std::uint8_t>(config_.slave), static_cast<std::uint16_t>(start),
                     static_cast<std::uint16_t>(count))) {
    return -1;
  }
  // Only a read the line accepted is counted, as a refused one gets no answer that would count it
  // down.
  ++requests_out_;
  return 0;
}

int DeviceDriver::Process(SPModbus& /*device*/, unsigned char* bytes, unsigned length) {
  place_.Feed(now_, bytes, length);
  return static_cast<int>(length);
}

int DeviceDriver::SendData(SMDSPDevice& /*device*/, const unsigned char* bytes, unsigned length) {
  // Raw bytes are not counted in requests_out_, so they make no cycle wait.
  return place_.WriteRaw(now_, bytes, length) ? static_cast<int>(length) : -1;
}

bool DeviceDriver::IsProcessing(const SMDSPDevice& /*device*/) { return CycleWaiting(); }

bool DeviceDriver::IsStalled(const SMDSPDevice& /*device*/) {
  // The third give-up without a reply in between makes the device stalled; one reply sets the
  // count back to 0.
  return give_ups_in_a_row_ >= kStalledAfter || !place_.IsOpen();
}

// Opens nothing: it tells whether the line has its port open.
int DeviceDriver::OpenPort(SMDSPDevice& /*device*/) { return place_.IsOpen() ? 0 : -1; }

int DeviceDriver::ClosePort(SMDSPDevice& /*device*/) {
  // The line's port stays open; only this device's cycle ends.
  AbandonCycle();
  return 0;
}

// The line's settings come from the host's own configuration, not from the
// device settings.
int DeviceDriver::InitSetting(SPModbus& /*device*/, const Json::Value& /*settings*/) { return 0; }

// Hands on a copy, so the line's const data stays as it is whatever is written into the buffer.
void DeviceDriver::OnBytes(Clock::time_point now, const std::uint8_t* data, std::size_t length) {
  now_ = now;
  // A real host hands a serial device the bytes of its line through
  // process(); this plug-in leaves process() to the host's SPModbus, so they
  // come back through Process() to the master.
  std::vector<unsigned char> bytes(data, data + length);
  device_->process(bytes.data(), static_cast<unsigned>(bytes.size()));
}

void DeviceDriver::OnReply(const rtu::Reply& reply) {
  now_ = reply.at;
  // Counted down before the plug-in runs, so a read it submits from process_payload counts as the
  // next one out. The count is unsigned: going below 0 would wrap and leave the cycle waiting.
  requests_out_ = requests_out_ > 0 ? requests_out_ - 1 : 0;
  give_ups_in_a_row_ = 0;
  // process_payload is given only the table and the count, so the registers must be in reg_buf
  // before the call.
  std::copy_n(reply.registers, reply.request.count, modbus_->reg_buf);
  int result = 1;
  // A round that completes inside process_payload shows only as a higher count afterwards.
  const std::uint64_t rounds_before = services_.Rounds();
  try {
    result = modbus_->process_payload(SPModbus::tab_holding_registers, reply.request.count);
  } catch (const std::exception& error) {
    AbandonCycle();
    services_.ReportPluginError("process_payload", error);
    return;
  }
  if (services_.Rounds() > rounds_before) {
    Report(state_.OnRound(At()));
  }
  if (result == 0) {
    ReportValues();
  }
}

void DeviceDriver::OnFailure(const rtu::Failure& failure) {
  now_ = failure.at;
  if (failure.final) {
    requests_out_ = requests_out_ > 0 ? requests_out_ - 1 : 0;
    // Another final fault neither adds to the row of give-ups nor ends it; only a reply does.
    give_ups_in_a_row_ += failure.fault == rtu::Fault::kGiveUp ? 1 : 0;
  }
  const services::ErrorKind kind = ErrorKindOf(failure.fault);
  // Must run before Admit, which may open a new period of this kind: the ended period's count
  // would then be reported only with the new one's.
  ReportHeldBackErrors(failure.at);
  // A cycle's end is reported whatever came before: there is at most one a
  // cycle, and it is what tells the engineer a cycle was abandoned.
  if (failure.final || errors_.Admit(kind, failure.at)) {
    services_.ReportError(kind, Describe(failure));
  }
  try {
    modbus_->on_error();
  } catch (const std::exception& error) {
    services_.ReportPluginError("on_error", error);
  }
  // Asked after on_error, from which the plug-in may submit another read; the cycle is over only
  // when none is out.
  if (failure.final && !CycleWaiting()) {
    if (failure.fault == rtu::Fault::kGiveUp) {
      const std::uint8_t slave = static_cast<std::uint8_t>(config_.slave);
      // The slave is asked again at the later of the two times: a cycle due in 1 s does not help
      // if the line polls the slave only in 5 s.
      Report(state_.OnCycleAbandoned(At(), std::max(next_start_, place_.NextPoll(slave))));
    }
    // An abandoned cycle still shows what the device answers now.
    ReportValues();
  }
}

void DeviceDriver::OnPortState(Clock::time_point now, const std::string& message) {
  now_ = now;
  // An empty message means the port is back; otherwise it is the reason for the loss.
  if (!message.empty()) {
    services_.ReportError(services::ErrorKind::kPort, message);
    Report(state_.OnPortLost(At(), place_.NextOpen()));
  } else {
    Report(state_.OnPortBack(At()));
  }
}

// The reason was told at the loss; the state says when the next try is.
void DeviceDriver::OnReopenFailed(Clock::time_point now, const std::string& /*message*/) {
  now_ = now;
  Report(state_.OnPortRetry(At(), place_.NextOpen()));
}

void DeviceDriver::Report(const DeviceState::Change& change) {
  if (change) {
    services_.ReportState(*change);
  }
}

void DeviceDriver::ReportHeldBackErrors(Clock::time_point now) {
  // With 17 errors of one kind in a period, 5 were reported singly and the text says 12 more.
  for (const auto& [kind, count] : errors_.TakeHeldBack(now)) {
    services_.ReportError(kind, std::to_string(count) + " more errors of this kind of slave " +
                                    std::to_string(config_.slave) + " in " +
                                    std::to_string(ErrorThrottle::kPeriod.count()) +
                                    " s, not reported one by one");
  }
}

void DeviceDriver::AbandonCycle() {
  // Both steps belong together: requests cancelled but still counted would block the next cycle,
  // and requests forgotten but not cancelled could be answered into it.
  place_.Cancel();
  requests_out_ = 0;
}

void DeviceDriver::ReportValues() {
  services_.ReportValues(*device_, place_.Counters(static_cast<std::uint8_t>(config_.slave)));
}

}  // namespace hosting
