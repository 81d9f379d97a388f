/*
 * Turns the current record into threshold checks in a fixed order: engine, control mode, battery,
 * then the entries of AlarmPoints(). The results go to the host's check functions. The pass also
 * sets report_pending unless engine_state is 1.
 */
#include <string>

#include "alarm_points.h"
#include "igntc.h"
#include "record_word.h"

namespace {

// Register 162 value at which a round needs no report.
constexpr std::uint16_t kEngineStateQuiet = 1;
constexpr std::uint16_t kEngineRunning = 7;
constexpr std::uint16_t kControlAutomatic = 2;

}  // namespace

void IGNTC::RunCheckThreshold() {
  static const std::string kEngineId = "igntc_0";
  static const std::string kEngineCode = "05009";
  static const std::string kEngineText = "油机启动";
  static const std::string kModeId = "igntc_1";
  static const std::string kModeCode = "05023";
  static const std::string kModeText = "手动控制状态";
  static const std::string kBatteryId = "IGNTC_battery";
  static const std::string kBatteryText = "电池电压";
  static const std::string kAlarmCode = "05024";
  static const std::string kAlarmCategory = "其他告警";

  const bool running = data.engine_state == kEngineRunning;
  // check_index rises by one per check: 3 here plus 342 alarm points make 345 a pass. It is a
  // 16-bit counter, so it wraps from 65535 to 0.
  CheckThresholdBool(1, kEngineId, kEngineCode, kEngineText, kEngineText, running, check_index++);

  const bool manual = data.control_mode != kControlAutomatic;
  CheckThresholdBool(1, kModeId, kModeCode, kModeText, kModeText, manual, check_index++);

  // The record holds tenths of a volt: 273 becomes 27.3.
  const float battery = static_cast<float>(data.battery_voltage) / 10.0F;
  CheckThreshold(kBatteryId, kBatteryText, battery, check_index++);

  for (const AlarmPoint& point : AlarmPoints()) {
    const bool raised = AlarmCondition(RecordWord(data, point.record_offset), point.rule);
    CheckThresholdBool(1, point.id, kAlarmCode, kAlarmCategory, point.description, raised,
                       check_index++);
  }

  // This method only sets the flag and never clears it.
  if (data.engine_state != kEngineStateQuiet) {
    report_pending = true;
  }
}
