// Files given by name: only a regular file is taken, and nothing else makes
// the program wait (a FIFO without a writer used to block open for ever).
#include "cli/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cli/json_reader.h"
#include "temp_dir.h"

namespace {

// Turns the outcome of an open into one string, the refusal's detail or "opened", so that one
// table can hold successes and refusals. A descriptor that was obtained is closed at once.
std::string RefusalOf(const std::string& path, int flags) {
  try {
    close(cli::OpenRegularFile(path, flags));
  } catch (const cli::FileRefused& refused) {
    EXPECT_EQ(std::string(refused.what()), path + ": " + refused.detail());
    return refused.detail();
  }
  return "opened";
}

TEST(RegularFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
  // No process holds the other end of this FIFO, so an ordinary blocking open would hang the test
  // rather than fail it.
  const std::string fifo = TempPath("input.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string file = WriteTempFile("input.json", "{}");
  const struct {
    std::string path;
    int flags;
    std::string detail;
  } cases[] = {
      {fifo, O_RDONLY, "not a regular file (a FIFO)"},
      {fifo, O_WRONLY | O_CREAT | O_APPEND, "not a regular file (a FIFO)"},
      {"/dev/null", O_RDONLY, "not a regular file (a character device)"},
      {"/tmp", O_RDONLY, "not a regular file (a directory)"},
      {TempPath("missing.json"), O_RDONLY, "No such file or directory"},
      {file, O_RDONLY, "opened"},
      {TempPath("new.log"), O_WRONLY | O_CREAT | O_APPEND, "opened"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RefusalOf(c.path, c.flags), c.detail) << c.path;
  }
}

// A log may go to /dev/null or a terminal, never to a FIFO.
TEST(RegularFile, LogFileTakesACharacterDeviceButNoFifo) {
  const std::string fifo = TempPath("log.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A refusal would leave the test as an uncaught FileRefused and fail it, so these two opens need
  // no further check.
  close(cli::OpenLogFile("/dev/null"));
  close(cli::OpenLogFile(TempPath("plugin.log")));
  try {
    close(cli::OpenLogFile(fifo));
    ADD_FAILURE() << "opened a FIFO";
  } catch (const cli::FileRefused& refused) {
    EXPECT_EQ(refused.detail(), "not a regular file (a FIFO)");
  }
}

TEST(RegularFile, OpensBlockingAndCloseOnExec) {
  const int fd = cli::OpenRegularFile(WriteTempFile("flags.json", "{}"), O_RDONLY);
  // With O_NONBLOCK left on, later reads and writes could fail with EAGAIN instead of waiting.
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  // Close-on-exec belongs to the descriptor and not to the open file, hence F_GETFD here and
  // F_GETFL above. It keeps the file from being inherited by a program started with exec.
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  close(fd);
}

TEST(RegularFile, InputTextOfAFifoIsRefusedAsUnreadable) {
  const std::string fifo = TempPath("settings.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  try {
    cli::ReadTextFile(fifo);
    ADD_FAILURE() << "read a FIFO";
  } catch (const cli::JsonError& error) {
    // The refusal reaches callers of ReadTextFile as a JsonError with the detail unchanged, so
    // they need to catch only that type for it.
    EXPECT_EQ(error.kind(), cli::JsonError::Kind::kUnreadable);
    EXPECT_EQ(error.detail(), "not a regular file (a FIFO)");
  }
}

}  // namespace
