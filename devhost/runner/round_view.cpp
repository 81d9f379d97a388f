#include "round_view.h"

#include <cstdio>
#include <sstream>

namespace {

const char* EngineState(unsigned state) {
  switch (state) {
    case 1:
      return "stopped";
    case 7:
      return "running";
    default:
      return "changing";
  }
}

std::string Join(const std::vector<std::string>& items) {
  if (items.empty()) {
    return "none";
  }
  std::string joined;
  for (const std::string& item : items) {
    joined += (joined.empty() ? "" : ", ") + item;
  }
  return joined;
}

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

std::string FormatRoundView(const RoundView& view) {
  const Igntc_Data_t& r = view.record;
  std::ostringstream out;
  out << "device " << view.device_id << "  round " << view.round << "\n";
  out << "  engine   " << EngineState(r.engine_state) << " (" << r.engine_state << ")"
      << "   control " << (r.control_mode == 2 ? "automatic" : "manual") << " (" << r.control_mode
      << ")"
      << "   battery " << Fixed(r.battery_voltage / 10.0, 1) << " V\n";
  out << "  values  ";
  for (const auto& [name, value] : view.values) {
    out << " " << name << "=" << value;
  }
  out << "\n";
  out << "  alarms   " << Join(view.active_alarms) << "\n";
  if (!view.raised.empty()) {
    out << "  raised   " << Join(view.raised) << "\n";
  }
  if (!view.cleared.empty()) {
    out << "  cleared  " << Join(view.cleared) << "\n";
  }
  const rtu::Counters& c = view.counters;
  out << "  frames   sent " << c.requests_sent << ", received " << c.replies_received
      << ", timeouts " << c.Of(rtu::Fault::kTimeout) + c.Of(rtu::Fault::kTruncated) << ", crc "
      << c.Of(rtu::Fault::kBadCrc) << ", exceptions " << c.Of(rtu::Fault::kException)
      << ", framing "
      << c.Of(rtu::Fault::kWrongSlave) + c.Of(rtu::Fault::kWrongFunction) +
             c.Of(rtu::Fault::kWrongByteCount) + c.Of(rtu::Fault::kGarbage) +
             c.Of(rtu::Fault::kEchoMismatch)
      << ", loss " << Fixed(c.LossPercent(), 1) << " %\n\n";
  return out.str();
}
