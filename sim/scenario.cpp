/*
 * Parses a JSON scenario into steps sorted by time, then works out the register values at a given
 * moment. ScenarioPlayer::At turns clock time into scenario time, and ImageAt replays the steps up
 * to that time over the base image. Each image is rebuilt from the base, so the only thing At
 * changes between calls is the start time.
 */
#include "scenario.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "json_input.h"

namespace sim {
namespace {

void RejectUnknownKeys(const Json::Value& object, const std::vector<std::string>& known,
                       const std::string& where) {
  for (const std::string& key : object.getMemberNames()) {
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      throw FormatError(where + ": unknown key '" + key + "'");
    }
  }
}

const Json::Value& ObjectMember(const Json::Value& step, const char* key,
                                const std::string& where) {
  // An absent key reads as null, which has no member names, so leaving out "set" or "ramp" works
  // like an empty object.
  const Json::Value& member = step[key];
  if (!member.isNull() && !member.isObject()) {
    throw FormatError(where + ": '" + key + "' is an object of register to value");
  }
  return member;
}

RegisterRamp ParseRamp(const std::string& key, const Json::Value& value, const std::string& where) {
  const std::string here = where + ", ramp of " + key;
  if (!value.isArray() || value.size() != 3) {
    throw FormatError(here + ": expected [from, to, seconds]");
  }
  return {ParseRegisterKey(key), ParseRegisterValue(value[0], here),
          ParseRegisterValue(value[1], here), ParseSeconds(value[2], 1e-6, here)};
}

ScenarioStep ParseStep(const Json::Value& step, const std::string& where) {
  if (!step.isObject()) {
    throw FormatError(where + ": a step is an object");
  }
  RejectUnknownKeys(step, {"at", "set", "ramp"}, where);
  ScenarioStep parsed{ParseSeconds(step["at"], 0.0, where + ", at"), {}, {}};
  const Json::Value& sets = ObjectMember(step, "set", where);
  const Json::Value& ramps = ObjectMember(step, "ramp", where);
  for (const std::string& key : sets.getMemberNames()) {
    parsed.sets.emplace_back(ParseRegisterKey(key),
                             ParseRegisterValue(sets[key], where + ", set of " + key));
  }
  for (const std::string& key : ramps.getMemberNames()) {
    // ImageAt applies a step's sets before its ramps, so the ramp would hide the set.
    if (sets.isMember(key)) {
      throw FormatError(where + ": register " + key + " is both set and ramped");
    }
    parsed.ramps.push_back(ParseRamp(key, ramps[key], where));
  }
  return parsed;
}

// A ramp from 100 to 200 over 10 seconds gives 125 after 2.5 seconds; the cap at 1.0 holds it at
// 200 once the time is up.
std::int32_t RampValue(const RegisterRamp& ramp, double elapsed) {
  const double fraction = std::min(1.0, elapsed / ramp.seconds);
  return static_cast<std::int32_t>(std::lround(ramp.from + (ramp.to - ramp.from) * fraction));
}

}  // namespace

Scenario ParseScenario(const std::string& json_text) {
  const Json::Value root = ParseJson(json_text);
  if (!root.isObject()) {
    throw FormatError("a scenario is a JSON object");
  }
  RejectUnknownKeys(root, {"loop", "period", "steps"}, "scenario");
  Scenario scenario;
  if (!root["loop"].isNull() && !root["loop"].isBool()) {
    throw FormatError("scenario: 'loop' is true or false");
  }
  scenario.loop = root["loop"].asBool();
  if (scenario.loop) {
    scenario.period = ParseSeconds(root["period"], 1e-3, "scenario, period");
  } else if (root.isMember("period")) {
    throw FormatError("scenario: 'period' needs \"loop\": true");
  }
  const Json::Value& steps = root["steps"];
  if (!steps.isArray()) {
    throw FormatError("scenario: 'steps' is an array");
  }
  for (Json::ArrayIndex i = 0; i < steps.size(); ++i) {
    scenario.steps.push_back(ParseStep(steps[i], "step " + std::to_string(i)));
    // ImageAt wraps time to below the period, so a step at or after it would never run.
    if (scenario.loop && scenario.steps.back().at >= scenario.period) {
      throw FormatError("step " + std::to_string(i) + ": 'at' must be below the period");
    }
  }
  // Steps with equal times keep their file order, so the later one wins in ImageAt. Sorting after
  // the loop keeps the step numbers in errors those of the file.
  std::stable_sort(scenario.steps.begin(), scenario.steps.end(),
                   [](const ScenarioStep& a, const ScenarioStep& b) { return a.at < b.at; });
  return scenario;
}

RegisterImage ImageAt(const Scenario& scenario, const RegisterImage& base, double t) {
  if (scenario.loop) {
    // With a period of 10, t = 23 becomes 3. Each lap starts again from the base image.
    t = std::fmod(t, scenario.period);
  }
  RegisterImage image = base;
  for (const ScenarioStep& step : scenario.steps) {
    // Relies on the steps being sorted by time.
    if (step.at > t) {
      break;
    }
    for (const auto& [reg, value] : step.sets) {
      image.Set(reg, ToWord(value));
    }
    for (const RegisterRamp& ramp : step.ramps) {
      image.Set(ramp.reg, ToWord(RampValue(ramp, t - step.at)));
    }
  }
  return image;
}

}  // namespace sim

namespace sim {

RegisterImage ScenarioPlayer::At(Clock::time_point now) {
  if (!scenario_) {
    return base_;
  }
  // Time counts from the first call, not from construction.
  if (!start_) {
    start_ = now;
  }
  // Only elapsed time is scaled: offset 10, scale 2 and 3 seconds elapsed give 16.
  const double t =
      time_offset_ + std::chrono::duration<double>(now - *start_).count() * time_scale_;
  return ImageAt(*scenario_, base_, t);
}

}  // namespace sim
