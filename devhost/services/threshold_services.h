#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "alarm_states.h"
#include "analog_points.h"
#include "ao_report_filter.h"
#include "events.h"
#include "host_types.h"
#include "runtime/clear_checks.h"

namespace services {

// One device's threshold services, named after the host operations they
// answer. Every check reports a check event, when the sink takes them; every raise or clear
// reports an alarm event and appends a rule_value (level 1 raised, 0 cleared) to the vector the
// caller passes, normally the device's rule_values. Boolean and analog points share one set of
// point ids.
class ThresholdServices {
 public:
  ThresholdServices(unsigned device_id, AnalogPoints points, EventSink& events);

  // The round completion the following calls belong to (from 1); whether
  // the sink takes check events is asked here, once a round.
  void BeginRound(std::uint64_t round) {
    round_ = round;
    report_checks_ = events_.Takes("check");
    clear_checks_.ForwardAll(report_checks_);
  }

  // Alarm while the condition holds. Returns whether the point's state changed.
  // The runtime answers most clear checks itself (see clear_checks()).
  bool CheckThresholdBool(const std::string& id, const std::string& code,
                          const std::string& category, const std::string& description,
                          bool condition, unsigned short seq, std::vector<rule_value>& changes);

  // Alarm while the value is outside the point's configured limits; a point
  // without limits never alarms. An empty description falls back to the
  // configured one, then to the id. Returns whether the point's state changed.
  bool CheckThreshold(const std::string& id, const std::string& description, float value, int seq,
                      std::vector<rule_value>& changes);

  // Whether the value changed since its last report, beyond the point's
  // configured deadband (0 when none).
  bool CheckAOReport(const std::string& id, float value);

  // Whether the round gathered any change.
  static bool DoBatchCheckThreshold(const std::vector<rule_value>& changes) {
    return !changes.empty();
  }

  // The clear checks that need not reach these services, kept up to date
  // with every change; for the host runtime to answer them itself.
  const ClearChecks& clear_checks() const { return clear_checks_; }

  // Descriptions of the alarms now raised, oldest first.
  std::vector<std::string> ActiveAlarms() const { return states_.ActiveDescriptions(); }

 private:
  // Sets the point's state and keeps clear_checks_ with it.
  AlarmChange Update(const std::string& id, const std::string& description, bool active);
  // Reports and gathers a change of the point's state.
  void Report(rule_value change, AlarmChange result, std::vector<rule_value>& changes);

  unsigned device_id_;
  AnalogPoints points_;
  EventSink& events_;
  std::uint64_t round_ = 0;
  bool report_checks_ = true;
  AlarmStates states_;
  ClearChecks clear_checks_;  // the points in alarm, or all while checks are reported
  AoReportFilter ao_reports_;
  Event check_event_ = BoolCheckEvent{};  // filled again for each check: its texts keep their room
};

}  // namespace services
