/*
 * Stands between a plug-in device and the line it shares, turning the device's service calls into
 * Modbus requests and the line's replies back into calls on the device. OnTimer starts a cycle,
 * and ReadRegisters counts the accepted requests in requests_out_. Arriving bytes go through
 * OnBytes to the device's process() and come back through Process into the line, which answers
 * with OnReply or OnFailure. SendSP must come before the threshold checks and the history save of
 * a round, since it sets the round number and data id they use. Until requests_out_ is back at
 * zero no new cycle starts.
 */
#include "device_runner.h"

#include <algorithm>
#include <stdexcept>

#include "analog_values.h"

namespace {

// Give-ups in a row after which the host calls the device stalled.
constexpr unsigned kStalledAfter = 3;

// With no default label, a compiler can warn when a new Fault has no place here. The last three
// faults leave the switch and count as timeouts, as does a value outside the enum.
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
      return services::ErrorKind::kFrame;
    case rtu::Fault::kTimeout:
    case rtu::Fault::kTruncated:
    case rtu::Fault::kGiveUp:
      break;
  }
  return services::ErrorKind::kTimeout;
}

// Gives, for example, "... reading 10 registers from 100 of slave 1, attempt 2". The exception
// code is added just for kException, the one fault that carries it.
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

// Keeps fractions of a second, so 0.25 becomes 250 ms; what is finer than a clock tick is cut off.
std::chrono::steady_clock::duration Seconds(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
}

}  // namespace

// The members are initialised in the order the header declares them: device_ must precede modbus_,
// which is a second, non-owning view of the same object.
DeviceRunner::DeviceRunner(const DeviceConfig& config, std::unique_ptr<SMDSPDevice> device,
                           Line& line, const Shared& shared)
    : config_(config),
      device_(std::move(device)),
      modbus_(dynamic_cast<SPModbus*>(device_.get())),
      line_(line),
      tag_(line.Attach(*this)),
      shared_(shared),
      thresholds_(config.device_id, services::ReadAnalogPoints(config.limits), shared.events) {
  if (modbus_ == nullptr) {
    throw std::runtime_error("the plug-in's device is no Modbus device");
  }
  // attachment_ is declared after device_, so it is destroyed first, while the device still
  // exists.
  attachment_ = AttachServices(*device_, *this);
}

DeviceRunner::~DeviceRunner() { line_.Cancel(tag_); }

void DeviceRunner::Configure() {
  try {
    // The empty weak_ptr tells the device that it has no controller; lock() on it gives null.
    device_->Init(std::weak_ptr<SMDController>(), config_.device_id, Json::Value());
    device_->InitSetting(config_.settings);
    // Reached only when both calls return, so a throw leaves OnTimer doing nothing for this
    // device.
    active_ = true;
  } catch (const std::exception& error) {
    ReportPluginError("InitSetting", error);
  }
}

void DeviceRunner::OnTimer(Clock::time_point now) {
  if (!active_ || CycleWaiting() || !line_.IsOpen() || now < next_start_) {
    return;
  }
  // Set before the call, so a device that throws waits a full interval too. It counts from now,
  // not from the time that was due: with a 5 s interval, a cycle due at 10 s but started at 12 s
  // is followed by one at 17 s, and missed cycles are not made up.
  next_start_ = now + Seconds(config_.interval_seconds);
  try {
    device_->RefreshStatus();
  } catch (const std::exception& error) {
    // Requests made before the throw go with the cycle. A count left above zero would make
    // CycleWaiting hold back later cycles.
    line_.Cancel(tag_);
    requests_out_ = 0;
    ReportPluginError("RefreshStatus", error);
  }
}

rtu::Counters DeviceRunner::Counters() const {
  return line_.Statistics().Slave(static_cast<std::uint8_t>(config_.slave));
}

// The check works on the rule values of the device that asks; kind plays no part in it.
bool DeviceRunner::CheckThresholdBool(SMDVDevice& device, int /*kind*/, const std::string& id,
                                      const std::string& code, const std::string& category,
                                      const std::string& description, bool condition,
                                      unsigned short seq) {
  return thresholds_.CheckThresholdBool(id, code, category, description, condition, seq,
                                        device.rule_values);
}

bool DeviceRunner::CheckThreshold(SMDVDevice& device, const std::string& id,
                                  const std::string& description, const float& value, int seq) {
  return thresholds_.CheckThreshold(id, description, value, seq, device.rule_values);
}

bool DeviceRunner::CheckAOReport(SMDVDevice& /*device*/, const std::string& id, float value) {
  return thresholds_.CheckAOReport(id, value);
}

bool DeviceRunner::DoBatchCheckThreshold(SMDVDevice& /*device*/, std::vector<rule_value>& values) {
  return services::ThresholdServices::DoBatchCheckThreshold(values);
}

// The new round number is stored and handed to the thresholds before the event goes out, so checks
// and history that follow belong to this record. The event gets its own copy of the bytes. The
// result is 0 in every case, and urgent changes nothing.
int DeviceRunner::SendSP(SMDVDevice& /*device*/, int data_id, const unsigned char* bytes,
                         unsigned length, bool /*urgent*/) {
  round_ = shared_.published.Publish(config_.device_id, data_id, bytes, length);
  published_data_id_ = data_id;
  thresholds_.BeginRound(round_);
  shared_.events.Publish(
      {config_.device_id, round_, data_id, std::vector<unsigned char>(bytes, bytes + length)});
  return 0;
}

// Files the bytes under the round and data id of the last SendSP; before the first one both are 0.
void DeviceRunner::SaveDeviceHistory(SMDVDevice& /*device*/, const unsigned char* bytes,
                                     unsigned length) {
  if (shared_.history == nullptr) {
    return;
  }
  const services::SavedRow stored = shared_.history->Save(config_.device_id, published_data_id_,
                                                          bytes, length, services::UnixTimeNow());
  shared_.events.History({config_.device_id, round_, stored.row_id, stored.rows});
}

// Starts no request: cycles begin in OnTimer.
int DeviceRunner::RefreshStatus(SMDSPDevice& /*device*/) { return 1; }

void DeviceRunner::Reset(SMDSPDevice& /*device*/) {
  line_.Cancel(tag_);
  requests_out_ = 0;
}

// The range of start is checked before the cast, because 65536 would wrap to register 0. Only a
// request the line accepts is counted, as a refused one would bring no answer to count it down.
int DeviceRunner::ReadRegisters(SPModbus& /*device*/, int start, int count) {
  if (start < 0 || start > 0xFFFF || count < 0 ||
      !line_.Submit(tag_, static_cast<std::uint8_t>(config_.slave),
                    static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(count))) {
    return -1;
  }
  ++requests_out_;
  return 0;
}

// Reports the whole length as taken, whatever the master makes of the bytes.
int DeviceRunner::Process(SPModbus& /*device*/, unsigned char* bytes, unsigned length) {
  line_.Feed(Clock::now(), bytes, length);
  return static_cast<int>(length);
}

// Raw bytes are not counted in requests_out_, so a cycle does not wait for an answer to them.
int DeviceRunner::SendData(SMDSPDevice& /*device*/, const unsigned char* bytes, unsigned length) {
  return line_.WriteRaw(bytes, length) ? static_cast<int>(length) : -1;
}

bool DeviceRunner::IsProcessing(const SMDSPDevice& /*device*/) { return CycleWaiting(); }

// One good reply ends a run of give-ups: two, a reply and two more do not stall the device. A
// closed port stalls it at once.
bool DeviceRunner::IsStalled(const SMDSPDevice& /*device*/) {
  return give_ups_in_a_row_ >= kStalledAfter || !line_.IsOpen();
}

// Opens nothing, since the line is shared and reopens itself; the device just learns its present
// state.
int DeviceRunner::OpenPort(SMDSPDevice& /*device*/) { return line_.IsOpen() ? 0 : -1; }

// Leaves the port open for the other devices on the line and drops this device's requests alone.
int DeviceRunner::ClosePort(SMDSPDevice& /*device*/) {
  Reset(*device_);
  return 0;
}

// The line's settings come from the host's own configuration, not from the
// device settings.
int DeviceRunner::InitSetting(SPModbus& /*device*/, const Json::Value& /*settings*/) { return 0; }

// The copy gives process() a buffer it may write to; the line's bytes are const.
void DeviceRunner::OnBytes(const std::uint8_t* data, std::size_t length) {
  std::vector<unsigned char> bytes(data, data + length);
  device_->process(bytes.data(), static_cast<unsigned>(bytes.size()));
}

void DeviceRunner::OnReply(const rtu::Reply& reply) {
  // The floor at zero matters because the count is unsigned: one below 0 would wrap to a huge
  // number and CycleWaiting would stay true.
  requests_out_ = requests_out_ > 0 ? requests_out_ - 1 : 0;
  give_ups_in_a_row_ = 0;
  // The registers must be in reg_buf before process_payload is told how many there are.
  std::copy_n(reply.registers, reply.request.count, modbus_->reg_buf);
  int result = 1;
  try {
    result = modbus_->process_payload(SPModbus::tab_holding_registers, reply.request.count);
  } catch (const std::exception& error) {
    // A throw ends the whole cycle, including requests still queued, and the next one starts when
    // OnTimer finds it due.
    line_.Cancel(tag_);
    requests_out_ = 0;
    ReportPluginError("process_payload", error);
    return;
  }
  if (result == 0) {
    ReportValues();
  }
}

// A failure that is not final is reported, but its request stays counted because it is still being
// tried. A final fault other than kGiveUp neither adds to the run of give-ups nor ends it.
void DeviceRunner::OnFailure(const rtu::Failure& failure) {
  if (failure.final) {
    requests_out_ = requests_out_ > 0 ? requests_out_ - 1 : 0;
    give_ups_in_a_row_ += failure.fault == rtu::Fault::kGiveUp ? 1 : 0;
  }
  shared_.events.Error({config_.device_id, ErrorKindOf(failure.fault), Describe(failure)});
  try {
    modbus_->on_error();
  } catch (const std::exception& error) {
    ReportPluginError("on_error", error);
  }
  // An abandoned cycle still shows what the device answers now.
  if (failure.final && !CycleWaiting()) {
    ReportValues();
  }
}

// An empty message means the port is open again, which raises no event.
void DeviceRunner::OnPortState(const std::string& message) {
  if (!message.empty()) {
    shared_.events.Error({config_.device_id, services::ErrorKind::kPort, message});
  }
}

// Each value has its own try, so one the device refuses shows the reason in its place and the
// others are still read.
void DeviceRunner::ReportValues() {
  services::ValuesEvent event{config_.device_id, round_, {}};
  for (const AnalogValue& value : kAnalogValues) {
    try {
      event.values.push_back({value.name, device_->Get_Value(0, value.name)});
    } catch (const std::exception& refused) {
      event.values.push_back({value.name, std::string(refused.what())});
    }
  }
  shared_.events.Values(event);
}

void DeviceRunner::ReportPluginError(const std::string& call, const std::exception& error) {
  shared_.events.Error(
      {config_.device_id, services::ErrorKind::kPlugin, call + " failed: " + error.what()});
}
