#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "device_view.h"
#include "hosting/device_profiles.h"
#include "io/terminal_size.h"
#include "services/events.h"
#include "services/output_file.h"

namespace view {

// How the console is written: a status screen redrawn in place on a
// terminal, or a log of lines each with its time.
enum class ViewMode { kScreen, kLog };

// The terminal's size now.
using TerminalSizeSource = std::function<serial::TerminalSize()>;

// The console of every device, named as configured. It shows values,
// status and alarms only while the device has current data.
//
// The screen is drawn on the terminal's alternate screen, which keeps no
// scrollback, at the size the terminal has at each frame: every row
// addressed and cleared to its end, the rows below cleared, the whole frame
// in one write. The terminal's own screen comes back when the sink goes.
class ConsoleSink : public services::EventSink {
 public:
  // names: device id to how the device is named. out and profiles belong to
  // the caller and outlive the sink; size is asked at each frame.
  ConsoleSink(services::OutputFile& out, const hosting::DeviceProfiles& profiles,
              const std::map<unsigned, DeviceName>& names, ViewMode mode, TerminalSizeSource size);
  ~ConsoleSink() override;
  ConsoleSink(const ConsoleSink&) = delete;
  ConsoleSink& operator=(const ConsoleSink&) = delete;

  void Emit(const services::Event& event) override;
  // Checks and stored records are not shown.
  bool Takes(std::string_view kind) const override { return kind != "check" && kind != "history"; }

  // The terminal changed its size: the screen is drawn again at once.
  void Resized();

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
  void Draw(bool first);

  services::OutputFile& out_;
  const hosting::DeviceProfiles& profiles_;
  ViewMode mode_;
  TerminalSizeSource size_;
  std::map<unsigned, DeviceView> views_;
  std::string upstream_;                        // the broker link in words; empty without one
  std::string host_error_;                      // the host's own last error, with its time
  std::optional<services::WallTime> drawn_at_;  // the last frame's time; none before the first
};

}  // namespace view
