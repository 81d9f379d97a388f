/*
 * Runs a callable in a forked child and carries its string result back over a pipe. The child
 * gives up root, turns an exception into text, writes everything and leaves. The parent reads to
 * end of file, then reaps the child and checks its exit status.
 */
#include "unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>

namespace {

constexpr uid_t kNobody = 65534;

std::string RunBody(const std::function<std::string()>& body) {
  // Groups and gid go before the uid: once setuid has succeeded, the process may no longer change
  // them.
  if (geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
    return "cannot drop privileges";
  }
  try {
    return body();
  } catch (const std::exception& error) {
    return std::string("threw: ") + error.what();
  }
}

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace

std::string RunUnprivileged(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    close(fds[0]);
    WriteAll(fds[1], RunBody(body));
    // Skips the exit handlers and stdio buffers inherited from the parent.
    _exit(0);
  }
  // While the parent holds a write end, the read loop below would never see end of file.
  close(fds[1]);
  std::string result;
  char buffer[512];
  ssize_t got = 0;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
    result.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the unprivileged child failed");
  }
  return result;
}
