#include "io/standard_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child, so the test's own descriptors stay: each of 0, 1 and 2 closed
// alone, and all three; each comes back as /dev/null and an open file left
// at 3 or above is not moved.
TEST(StandardDescriptors, ClosedOnesAreOpenedOnDevNull) {
  const int cases[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  for (const auto& closed : cases) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int kept = open("/proc/self/exe", O_RDONLY);
      for (int fd = 0; fd < 3; ++fd) {
        if (closed[fd] != 0) {
          close(fd);
        }
      }
      cli::OpenStandardDescriptors();
      struct stat null {};
      stat("/dev/null", &null);
      int wrong = 0;
      for (int fd = 0; fd < 3; ++fd) {
        struct stat got {};
        const bool is_null =
            fstat(fd, &got) == 0 && got.st_rdev == null.st_rdev && S_ISCHR(got.st_mode);
        wrong += closed[fd] != 0 && !is_null ? 1 : 0;
      }
      wrong += fcntl(kept, F_GETFD) == -1 ? 1 : 0;
      _exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "closed " << closed[0] << closed[1] << closed[2] << ": status " << status;
  }
}

}  // namespace
