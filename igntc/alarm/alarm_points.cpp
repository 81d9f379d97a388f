/*
 * Expands the alarm word table into a flat list with two points, state and sensor, for each byte
 * that drives points. Low comes before high within a word, and words keep table order.
 */
#include "alarm_points.h"

#include "alarm_words.h"

namespace {

const char kSensorSuffix[] = "传感器失效";

void AddByte(std::vector<AlarmPoint>& points, const AlarmWord& word, std::size_t offset,
             const char* side, const char* description, AlarmRule state, AlarmRule sensor) {
  // Block 3, word 11, side "high" gives igntc_alarm3_11_high_1 for the state and
  // igntc_alarm3_11_high_3 for the sensor.
  const std::string stem = "igntc_alarm" + std::to_string(word.block) + "_" +
                           std::to_string(word.index) + "_" + side + "_";
  points.push_back({stem + "1", description, offset, state});
  points.push_back({stem + "3", std::string(description) + kSensorSuffix, offset, sensor});
}

std::vector<AlarmPoint> BuildAlarmPoints() {
  std::vector<AlarmPoint> points;
  // Four per word is the upper bound; a word without has_low adds two.
  points.reserve(4 * kAlarmWordCount);
  for (std::size_t row = 0; row < kAlarmWordCount; ++row) {
    const AlarmWord& word = kAlarmWords[row];
    // Row 6 gives 108 + 12 = 120, the start of alarm2.
    const std::size_t offset = kAlarmRecordOffset + 2 * row;
    if (word.has_low) {
      AddByte(points, word, offset, "low", word.low, kLowState, kLowSensor);
    }
    AddByte(points, word, offset, "high", word.high, kHighState, kHighSensor);
  }
  return points;
}

}  // namespace

const std::vector<AlarmPoint>& AlarmPoints() {
  static const std::vector<AlarmPoint> points = BuildAlarmPoints();
  return points;
}
