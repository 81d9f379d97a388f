/*
 * Runs value sequences through a filter that remembers the last reported value of each point, so
 * the order of the calls decides every answer.
 */
#include "services/ao_report_filter.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(AoReportFilter, ReportsChangesBeyondTheDeadbandFromTheLastReport) {
  // With a deadband of 1, 10.6 is held back, 11.2 is reported as 1.2 away from 10, and 12.0 is
  // held back as only 0.8 away from 11.2. A repeated NaN counts as unchanged, although NaN never
  // equals itself.
  const struct {
    float deadband;
    std::vector<float> values;
    std::vector<bool> reported;
  } cases[] = {
      {0.0F, {5.0F, 5.0F, 5.5F, 5.5F, 5.0F}, {true, false, true, false, true}},
      // Small steps add up against the last reported value, not the last seen one.
      {1.0F, {10.0F, 10.6F, 11.2F, 10.9F, 12.0F}, {true, false, true, false, false}},
      {1.0F, {10.0F, 8.5F, 9.0F, 9.6F}, {true, true, false, true}},
      {0.0F, {kNaN, kNaN, 1.0F, kNaN}, {true, false, true, true}},
  };
  for (const auto& c : cases) {
    // A new filter for each case, so that its first value is reported.
    services::AoReportFilter filter;
    for (std::size_t step = 0; step < c.values.size(); ++step) {
      EXPECT_EQ(filter.Changed("p", c.values[step], c.deadband), c.reported[step])
          << "deadband " << c.deadband << " step " << step;
    }
  }
}

TEST(AoReportFilter, PointsAreIndependent) {
  services::AoReportFilter filter;
  EXPECT_TRUE(filter.Changed("a", 1.0F, 0.0F));
  EXPECT_TRUE(filter.Changed("b", 1.0F, 0.0F));
  EXPECT_FALSE(filter.Changed("a", 1.0F, 0.0F));
  EXPECT_TRUE(filter.Changed("b", 2.0F, 0.0F));
  EXPECT_FALSE(filter.Changed("a", 1.0F, 0.0F));
}

}  // namespace
