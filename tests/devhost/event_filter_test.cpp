/*
 * Tests which events a filter lets through to the sink behind it, and which kinds a filter and a
 * tee say they take. The first test pushes a fixed list of events through and reads the order back
 * from a recording sink; the second asks Takes alone and emits nothing. Both are tables, so a new
 * combination is one more row.
 */
#include "services/event_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "recording_sink.h"
#include "services/event_tee.h"

namespace {

// One event of every kind, in the order of the variant.
std::vector<services::Event> OneOfEach() {
  std::vector<services::Event> all;
  all.emplace_back(services::PublishEvent{1, 1, 5077, {}});
  all.emplace_back(services::BoolCheckEvent{1, 1, 1, "run", "", "", "", true});
  all.emplace_back(services::AnalogCheckEvent{1, 1, 2, "battery", "", 24.0F});
  all.emplace_back(services::ValuesEvent{1, 1, {}, {}, {}});
  all.emplace_back(services::AlarmEvent{1, 1, {}});
  all.emplace_back(services::HistoryEvent{1, 1, 3, 3});
  all.emplace_back(services::ErrorEvent{1, services::ErrorKind::kTimeout, "timeout"});
  all.emplace_back(
      services::UpstreamEvent{"mqtt://b", services::UpstreamState::kConnected, "", 0, 0});
  return all;
}

// The two check events, one boolean and one analog, share the kind "check", so choosing it passes
// both.
TEST(EventFilter, PassesOnlyTheChosenKinds) {
  const struct {
    std::set<std::string> kinds;
    std::vector<std::string> passed;
  } cases[] = {
      {{"check"}, {"check", "check"}},
      {{"publish", "error"}, {"publish", "error"}},
      {{"values", "alarm", "history"}, {"values", "alarm", "history"}},
      {{"upstream"}, {"upstream"}},
      {services::EventKindNames(),
       {"publish", "check", "check", "values", "alarm", "history", "error", "upstream"}},
  };
  for (const auto& c : cases) {
    auto recorder = std::make_unique<RecordingSink>();
    // The filter takes over the sink, so the reference is made before the move; it is good as long
    // as the filter lives.
    RecordingSink& seen = *recorder;
    services::EventFilter filter(std::move(recorder), c.kinds);
    for (const services::Event& event : OneOfEach()) {
      filter.Emit(event);
    }
    EXPECT_EQ(seen.Order(), c.passed) << *c.kinds.begin();
  }
}

// A host asks before it builds an event: a kind is taken when it is chosen
// and the sink behind takes it; a tee takes what either side takes.
TEST(EventFilter, TakesAKindOnlyWhenChosenAndTakenBehind) {
  // In the second row the filter refuses "check" because only "publish" is chosen, yet the tee
  // takes it through the sink beside. In the last row an empty set behind means that sink takes
  // nothing.
  const struct {
    std::set<std::string> chosen;
    std::set<std::string> behind;
    std::string kind;
    bool filter_takes;
    bool tee_takes;  // the filter beside a sink taking what is behind
  } cases[] = {
      {{"check", "alarm"}, {"check", "alarm"}, "check", true, true},
      {{"publish"}, {"publish", "check"}, "check", false, true},
      {{"check"}, {"alarm"}, "check", false, false},
      {{"check"}, {"alarm"}, "alarm", false, true},
      {{"values"}, {}, "publish", false, false},
  };
  for (const auto& c : cases) {
    auto recorder = std::make_unique<RecordingSink>();
    recorder->takes = c.behind;
    services::EventFilter filter(std::move(recorder), c.chosen);
    RecordingSink beside;
    // Both sinks get the same set, so the tee's answer comes down to whether that set holds the
    // kind.
    beside.takes = c.behind;
    const services::EventTee tee(filter, beside);
    EXPECT_EQ(filter.Takes(c.kind), c.filter_takes) << c.kind;
    EXPECT_EQ(tee.Takes(c.kind), c.tee_takes) << c.kind;
  }
}

TEST(EventKindNames, AreTheKindsTheCommandLineOffers) {
  EXPECT_EQ(services::EventKindNames(),
            (std::set<std::string>{"publish", "check", "values", "alarm", "history", "error",
                                   "state", "upstream"}));
}

}  // namespace
