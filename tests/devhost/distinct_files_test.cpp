/*
 * Runs CheckDistinctFiles over lists of a run's files and checks when it throws UsageError: an
 * output may not be the same existing file as another entry, while inputs may share one. Sameness
 * belongs to the file and not its spelling, so the fixture makes real hard and symbolic links in a
 * temporary directory.
 */
#include "runner/distinct_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/options.h"
#include "temp_dir.h"

namespace {

using runner::RunFile;
using runner::UsageError;

// A directory with two files, a hard link and a symbolic link to the first.
class DistinctFilesTest : public ::testing::Test {
 protected:
  // The history file has to be written first, because a hard link can be made only to a file that
  // exists.
  DistinctFilesTest() {
    WriteBytes(history, "SQLite format 3");
    WriteBytes(config, "{}");
    EXPECT_EQ(link(history.c_str(), hard_link.c_str()), 0);
    EXPECT_EQ(symlink(history.c_str(), soft_link.c_str()), 0);
  }

  TempDir dir;
  const std::string history = dir.File("history.db");
  const std::string config = dir.File("config.json");
  const std::string hard_link = dir.File("hard");
  const std::string soft_link = dir.File("soft");
};

TEST_F(DistinctFilesTest, OutputThatIsAnyOtherFileIsRefused) {
  // The flag in each entry is true for an output and false for an input. The last row expects two
  // outputs with one name to pass while no such file exists.
  const struct {
    const char* what;
    std::vector<RunFile> files;
    bool refused;
  } kCases[] = {
      {"apart", {{"--events", dir.File("new.jsonl"), true}, {"--history", history, true}}, false},
      {"same name", {{"--events", history, true}, {"--history", history, true}}, true},
      {"another spelling",
       {{"--events", dir.path() + "/./history.db", true}, {"--history", history, true}},
       true},
      {"hard link", {{"--events", hard_link, true}, {"--history", history, true}}, true},
      {"symbolic link", {{"--history", history, true}, {"--events", soft_link, true}}, true},
      {"onto an input", {{"--events", config, true}, {"input file", config, false}}, true},
      {"history onto an input", {{"--history", config, true}, {"input file", config, false}}, true},
      {"inputs may share", {{"input file", config, false}, {"input file", config, false}}, false},
      {"neither exists yet",
       {{"--events", dir.File("a"), true}, {"--history", dir.File("a"), true}},
       false},
  };
  for (const auto& c : kCases) {
    bool refused = false;
    try {
      runner::CheckDistinctFiles(c.files);
    } catch (const UsageError& error) {
      // The message must name the path of the last entry, which in each refused row is one of the
      // two that clash.
      refused = true;
      EXPECT_NE(std::string(error.what()).find(c.files.back().path), std::string::npos)
          << error.what();
    }
    EXPECT_EQ(refused, c.refused) << c.what;
  }
}

// An output already open is told by its descriptor, whatever its name was.
TEST_F(DistinctFilesTest, OpenOutputIsToldByItsDescriptor) {
  // Opened through the hard link, while the entry below has an empty path, so the descriptor alone
  // can show that this is the history file.
  const int fd = open(hard_link.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_THROW(
      runner::CheckDistinctFiles({{"standard output", "", true, fd}, {"--history", history, true}}),
      UsageError);
  close(fd);
}

}  // namespace
