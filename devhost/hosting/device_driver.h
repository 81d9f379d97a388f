#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "device_config.h"
#include "device_state.h"
#include "error_throttle.h"
#include "host_services.h"
#include "line.h"
#include "runtime/device_services.h"
#include "runtime/line_services.h"

namespace hosting {

// The host side of one plug-in device: starts its polling cycles, sends its
// reads on its line and hands it the replies. The device's round goes to its
// host services.
class DeviceDriver final : private LineServices, private LineClient {
 public:
  using Clock = std::chrono::steady_clock;

  // shared and profile belong to the caller and outlive the driver. The
  // device takes no part in polling until the driver is attached to a line.
  DeviceDriver(const DeviceConfig& config, std::unique_ptr<SMDSPDevice> device,
               const HostServices::Shared& shared, const profile::DeviceProfile& profile);
  DeviceDriver(const DeviceDriver&) = delete;
  DeviceDriver& operator=(const DeviceDriver&) = delete;

  // Takes the device's place on the line; the place goes with the driver.
  void AttachTo(Line& line) { place_ = line.Attach(*this); }

  // Hands the device its id and settings, then lets the settings go. A
  // device whose settings throw is reported and takes no part in polling.
  void Configure();
  bool Active() const { return active_; }

  // Starts a cycle when one is due; the host never starts one while the
  // last still waits for a reply.
  void OnTimer(Clock::time_point now);
  // When OnTimer wants to be called next for a cycle: none while a cycle
  // waits, the device takes no part or its port is closed (the line's reopen
  // wakes it).
  std::optional<Clock::time_point> NextDeadline() const;
  // When OnTimer wants to be called next for the device's state, if ever.
  std::optional<Clock::time_point> NextStateDeadline() const { return state_.NextDeadline(); }
  bool CycleWaiting() const { return requests_out_ > 0; }

  std::uint64_t Rounds() const { return services_.Rounds(); }

 private:
  // LineServices.
  int RefreshStatus(SMDSPDevice& device) override;
  void Reset(SMDSPDevice& device) override;
  int ReadRegisters(SPModbus& device, int start, int count) override;
  int Process(SPModbus& device, unsigned char* bytes, unsigned length) override;
  int SendData(SMDSPDevice& device, const unsigned char* bytes, unsigned length) override;
  bool IsProcessing(const SMDSPDevice& device) override;
  bool IsStalled(const SMDSPDevice& device) override;
  int OpenPort(SMDSPDevice& device) override;
  int ClosePort(SMDSPDevice& device) override;
  int InitSetting(SPModbus& device, const Json::Value& settings) override;

  // LineClient.
  void OnBytes(Clock::time_point now, const std::uint8_t* data, std::size_t length) override;
  void OnReply(const rtu::Reply& reply) override;
  void OnFailure(const rtu::Failure& failure) override;
  void OnPortState(Clock::time_point now, const std::string& message) override;

  // One error event per kind whose period held errors back.
  void ReportHeldBackErrors(Clock::time_point now);
  // Forgets the cycle's requests.
  void AbandonCycle();
  // The time of the event being handled on both clocks.
  DeviceState::Now At() const { return {now_, services::WallClock::now()}; }
  void Report(const DeviceState::Change& change);
  void ReportValues();

  // Each member is made after and goes before what it uses: the device after
  // its services, its binding to them after the device, its place on the line
  // last, so the line stops calling before anything of the driver goes.
  DeviceConfig config_;
  // The time of the event the device is handling: the plug-in's calls back
  // into the host carry none of their own. services_ reads it.
  Clock::time_point now_;
  HostServices services_;
  DeviceState state_;
  bool active_ = false;
  unsigned requests_out_ = 0;
  unsigned give_ups_in_a_row_ = 0;
  ErrorThrottle errors_;  // of the line's faults
  Clock::time_point next_start_ = Clock::time_point::min();
  std::unique_ptr<SMDSPDevice> device_;
  SPModbus* modbus_;  // the device as the Modbus device it is
  ServicesAttachment attachment_;
  LineAttachment place_;
};

}  // namespace hosting
