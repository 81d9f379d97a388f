// --link: a symbolic link to the served terminal, for this run only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "sim_harness.h"

namespace {

std::string PointsAt(const std::string& link) {
  char target[256] = {};
  // readlink adds no terminator, so the returned length sets the end of the string. It gives -1
  // for a missing file or one that is no link, which becomes an empty string here.
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
}

TEST(LinkTest, OtherFileInItsPlaceIsRefusedAndKept) {
  const std::string text = "not a link\n";
  const std::string file = WriteTempFile("controller", text);
  const RunResult run = RunToEnd(SimCommand({"--link", file}));
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.err;
  EXPECT_NE(run.err.find("not a symbolic link"), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(file), text);
}

TEST(LinkTest, LinkTakenOverByALaterSimulatorIsLeftToIt) {
  const std::string link = TempPath("controller");
  ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);  // left by a run that was killed
  RunningSim first({"--link", link});
  EXPECT_EQ(PointsAt(link), first.port());
  // The first simulator is still running when the second points the link at its own terminal.
  RunningSim second({"--link", link});
  EXPECT_EQ(PointsAt(link), second.port());
  EXPECT_EQ(first.Stop(SIGTERM), 0);
  EXPECT_EQ(PointsAt(link), second.port()) << "the first removed the second's link";
  EXPECT_EQ(second.Stop(SIGTERM), 0);
  struct stat info {};
  // lstat looks at the link itself; stat would follow it and also fail on a link whose terminal is
  // gone.
  EXPECT_NE(lstat(link.c_str(), &info), 0) << "link left behind";
}

}  // namespace
