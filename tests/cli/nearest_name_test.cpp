#include "cli/nearest_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/option_table.h"

namespace {

const std::vector<std::string> kNames = {"port",     "baud",   "parity",
                                         "interval", "events", "event-kinds"};

TEST(NearestName, SuggestsOnlyWhatIsClose) {
  const struct {
    const char* given;
    const char* nearest;
  } cases[] = {
      {"prot", "port"},           // two letters swapped
      {"bau", "baud"},            // one dropped
      {"parrity", "parity"},      // one added
      {"intervall", "interval"},  // one added at the end
      {"event-kind", "event-kinds"},
      {"evnets", "events"},  // a swap beats a change
      {"pt", ""},            // one edit of two letters is too far
      {"colour", ""},        // nothing near
      {"", ""},
      {"speed", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::NearestName(kNames, c.given), c.nearest) << c.given;
  }
}

TEST(NearestName, RefusalNamesTheSuggestion) {
  const cli::ArgumentError near(cli::ArgumentError::Problem::kUnknownOption, "--prot", "--port");
  EXPECT_EQ(cli::RefusalText(near), "unknown option --prot (did you mean --port?)");
  const cli::ArgumentError far(cli::ArgumentError::Problem::kUnknownOption, "--colour", "");
  EXPECT_EQ(cli::RefusalText(far), "unknown option --colour");
}

}  // namespace
