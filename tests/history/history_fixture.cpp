/*
 * Builds igntc-history command lines, runs them to their end, and turns output and records into
 * values that tests can compare. A run's wait status goes to ExitedWith and its output to
 * JsonLines, while QuietRecord and Bytes supply the raw records that tests store.
 */
#include "history_fixture.h"

#include <json/reader.h>
#include <sys/wait.h>

#include <cstring>
#include <sstream>

std::vector<std::string> HistoryCommand(const std::vector<std::string>& args) {
  return TargetCommand(IGNTC_HISTORY_PATH, args);
}

RunResult RunHistory(const std::vector<std::string>& args) {
  return RunToEnd(HistoryCommand(args));
}

bool ExitedWith(const RunResult& run, int status) {
  // WEXITSTATUS has meaning only after WIFEXITED, so a run ended by a signal matches no status.
  return WIFEXITED(run.status) && WEXITSTATUS(run.status) == status;
}

std::vector<Json::Value> JsonLines(const std::string& text) {
  std::istringstream lines(text);
  std::vector<Json::Value> values;
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream one(line);
    Json::Value value;
    std::string errors;
    if (!Json::parseFromStream(builder, one, &value, &errors)) {
      // A line that fails to parse keeps its place as a string.
      value = Json::Value("not JSON: " + line);
    }
    values.push_back(value);
  }
  return values;
}

Igntc_Data_t QuietRecord(std::uint32_t device_id) {
  Igntc_Data_t record;
  std::memset(&record, 0, sizeof record);
  record.data_id = device_id;
  record.battery_voltage = 275;
  record.engine_state = 1;
  record.control_mode = 2;
  return record;
}

std::vector<unsigned char> Bytes(const Igntc_Data_t& record) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  return std::vector<unsigned char>(bytes, bytes + sizeof record);
}
