#include "services/history_claim.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

// What claiming says, or "claimed".
std::string ClaimError(const std::string& path, const std::vector<unsigned>& device_ids) {
  try {
    services::HistoryClaim claim(path, device_ids);
    return "claimed";
  } catch (const std::exception& error) {
    return error.what();
  }
}

// The locks are those of open file descriptions, so two claims of one
// process meet as two processes' would.
TEST(HistoryClaim, ADeviceIdHasOneWriterAtATime) {
  const TempDir dir;
  const std::string path = dir.File("history.db");
  WriteBytes(path, "");
  std::optional<services::HistoryClaim> first;
  first.emplace(path, std::vector<unsigned>{1, 4294967295U});
  EXPECT_EQ(ClaimError(path, {2, 4294967295U}),
            path +
                ": device 4294967295 is stored by another process: give this devhost another "
                "device id or another --history file");
  EXPECT_EQ(ClaimError(path, {2, 3}), "claimed");
  first.reset();
  EXPECT_EQ(ClaimError(path, {1, 4294967295U}), "claimed");
  EXPECT_EQ(ReadBytes(path), "");
}

}  // namespace
