#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "device_profiles.h"
#include "events.h"
#include "output_file.h"
#include "round_view.h"

namespace runner {

// How the readable view is written: a status screen redrawn in place on a
// terminal, or a log of lines each with its time.
enum class ViewMode { kScreen, kLog };

// The readable view of every device, named as configured. It shows values,
// status and alarms only while the device has current data.
class ConsoleSink : public services::EventSink {
 public:
  static constexpr std::size_t kScreenWidth = 80;

  // names: device id to how the device is configured ("device 1 /dev/ttyUSB0
  // slave 1"). out and profiles belong to the caller and outlive the sink.
  ConsoleSink(services::OutputFile& out, const DeviceProfiles& profiles,
              const std::map<unsigned, std::string>& names, ViewMode mode);

  void Emit(const services::Event& event) override;
  // Checks and stored records are not shown.
  bool Takes(std::string_view kind) const override { return kind != "check" && kind != "history"; }

 private:
  void On(const services::PublishEvent& event);
  void On(const services::AlarmEvent& event);
  void On(const services::ValuesEvent& event);
  void On(const services::ErrorEvent& event);
  void On(const services::StateEvent& event);
  void On(const services::UpstreamEvent& event);
  void On(const services::BoolCheckEvent& /*event*/) {}
  void On(const services::AnalogCheckEvent& /*event*/) {}
  void On(const services::HistoryEvent& /*event*/) {}

  DeviceView& View(unsigned device);
  void Log(services::WallTime at, const std::string& line);
  void Redraw(services::WallTime at);

  services::OutputFile& out_;
  const DeviceProfiles& profiles_;
  ViewMode mode_;
  std::map<unsigned, DeviceView> views_;
  std::string upstream_;    // the broker link in words; empty without one
  std::string host_error_;  // the host's own last error, with its time
  bool screen_cleared_ = false;
};

}  // namespace runner
