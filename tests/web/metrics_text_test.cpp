/*
 * Folds a fixed set of events into a status model, renders the snapshot as metrics text and checks
 * that text in two ways. One test parses every line for form and declarations, the other looks for
 * exact samples and for readings that must be missing. Both get their text from Scrape and differ
 * only in the device state they pass.
 */
#include "web/metrics_text.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "web/status_model.h"
#include "web_profile.h"

namespace {

using std::chrono::seconds;

const services::WallTime kStart = services::WallTime(seconds(1'800'000'000));

// Apart from the state the input is the same on each call, so a difference between two scrapes
// comes from the state alone.
std::string Scrape(services::State state) {
  profile::DeviceProfile profile = WebProfile();
  web::StatusModel model([&profile](unsigned) { return &profile; }, "1.2.3", 0);
  services::StateEvent current;
  current.device = 3;
  current.state = state;
  model.Fold(current);
  for (const services::Event& event : WebRound(3, 1, kStart, 1500.0F, 7, 275, 9)) {
    model.Fold(event);
  }
  // The link is down with 12 messages waiting, which gives the outbox and link state samples
  // below.
  model.Fold(services::UpstreamEvent{
      "mqtt://127.0.0.1:1883", services::UpstreamState::kDown, "refused", 12, 1, {}, kStart});
  return web::MetricsText(*model.Make());
}

// Every line is a comment or `name{labels} number`, and every sample's
// family was declared first, once.
TEST(MetricsText, EveryLineIsWellFormedAndEachFamilyDeclaredOnce) {
  const std::string text = Scrape(services::State::kCurrent);
  // Names may hold only lower-case letters and underscores, and nothing may follow the number.
  const std::regex sample(R"(([a-z_]+)(\{[a-z_]+="[^"\\]*"(,[a-z_]+="[^"\\]*")*\})? -?[0-9.e+]+)");
  const std::regex type(R"(# TYPE ([a-z_]+) (gauge|counter|histogram))");
  std::set<std::string> declared;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, type)) {
      EXPECT_TRUE(declared.insert(match[1]).second) << "declared twice: " << line;
    } else if (line.rfind("# HELP ", 0) != 0) {
      ASSERT_TRUE(std::regex_match(line, match, sample)) << line;
      std::string family = match[1];
      for (const char* suffix : {"_bucket", "_sum", "_count"}) {
        const std::string end = suffix;
        // A suffix is cut only if the full name is undeclared: "x_bucket" becomes "x", but a
        // family whose own name ends in "_count" stays whole.
        if (declared.count(family) == 0 && family.size() > end.size() &&
            family.compare(family.size() - end.size(), end.size(), end) == 0) {
          family.erase(family.size() - end.size());
        }
      }
      EXPECT_EQ(declared.count(family), 1U) << "undeclared: " << line;
    }
  }
}

TEST(MetricsText, ReadingsWithBaseUnitsWhileCurrentAndNoneOtherwise) {
  const std::string labels = R"({device="3",name="device 3"})";
  const std::string current = Scrape(services::State::kCurrent);
  for (const std::string& line :
       {"gen_battery_voltage_volts" + labels + " 27.5", "gen_engine_state" + labels + " 7",
        "gen_rpm_revolutions_per_minute" + labels + " 1500",
        "devhost_device_state" + std::string(R"({device="3",name="device 3",state="current"} 1)"),
        "devhost_frames_sent_total" + labels + " 9", "devhost_rounds_total" + labels + " 1",
        std::string(R"(devhost_mqtt_outbox_messages{broker="mqtt://127.0.0.1:1883"} 12)"),
        std::string(R"(devhost_mqtt_link_state{broker="mqtt://127.0.0.1:1883",state="down"} 1)"),
        std::string(R"(devhost_build_info{version="1.2.3"} 1)")}) {
    // The newline pins the end of the number, so a value of 15 cannot pass for 1.
    EXPECT_NE(current.find(line + "\n"), std::string::npos) << line << "\n" << current;
  }
  const std::string stale = Scrape(services::State::kStale);
  // The brace limits the search to samples, so HELP and TYPE lines may remain for a family without
  // any.
  EXPECT_EQ(stale.find("gen_battery_voltage_volts{"), std::string::npos) << stale;
  EXPECT_EQ(stale.find("gen_rpm_revolutions_per_minute{"), std::string::npos);
  EXPECT_NE(stale.find("devhost_frames_sent_total" + labels + " 9\n"), std::string::npos);
}

}  // namespace
