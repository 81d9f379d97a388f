#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "alarm_states.h"
#include "analog_points.h"
#include "ao_report_filter.h"
#include "events.h"
#include "host_types.h"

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
  }

  // Alarm while the condition holds. Returns whether the point's state changed.
  // A device's hundreds of quiet points a round come through here: while no
  // check event is wanted and no point is in alarm, a clear one costs a few
  // compares.
  bool CheckThresholdBool(const std::string& id, const std::string& code,
                          const std::string& category, const std::string& description,
                          bool condition, unsigned short seq, std::vector<rule_value>& changes) {
    if (__builtin_expect(!condition && !report_checks_ && states_.NoneActive(), 1)) {
      return false;
    }
    return CheckBool(id, code, category, description, condition, seq, changes);
  }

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

  // Descriptions of the alarms now raised, oldest first.
  std::vector<std::string> ActiveAlarms() const { return states_.ActiveDescriptions(); }

 private:
  bool CheckBool(const std::string& id, const std::string& code, const std::string& category,
                 const std::string& description, bool condition, unsigned short seq,
                 std::vector<rule_value>& changes);
  // Reports and gathers a change of the point's state.
  void Report(rule_value change, AlarmChange result, std::vector<rule_value>& changes);

  unsigned device_id_;
  AnalogPoints points_;
  EventSink& events_;
  std::uint64_t round_ = 0;
  bool report_checks_ = true;
  AlarmStates states_;
  AoReportFilter ao_reports_;
};

}  // namespace services
