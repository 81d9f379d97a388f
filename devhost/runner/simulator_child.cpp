#include "simulator_child.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr char kServingPrefix[] = "igntc-sim: serving on ";

std::string SimulatorPath() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    return "igntc-sim";
  }
  std::string path(self, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + "igntc-sim";
}

[[noreturn]] void RunSimulator(const std::string& path, const std::vector<std::string>& extra,
                               int out) {
  // The child ends with its parent, and takes stop signals again.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  dup2(out, STDOUT_FILENO);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& arg : extra) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
  std::fprintf(stderr, "devhost: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
  _exit(127);
}

}  // namespace

SimulatorChild::SimulatorChild(const std::vector<std::string>& extra_args) {
  const std::string path = SimulatorPath();
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    throw std::runtime_error("cannot start the simulator: " + std::string(std::strerror(errno)));
  }
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("cannot start the simulator: " + std::string(std::strerror(errno)));
  }
  if (pid_ == 0) {
    close(pipe_fds[0]);
    RunSimulator(path, extra_args, pipe_fds[1]);
  }
  close(pipe_fds[1]);
  std::FILE* from_child = fdopen(pipe_fds[0], "r");
  char line[PATH_MAX + sizeof kServingPrefix];
  const bool started = from_child != nullptr && std::fgets(line, sizeof line, from_child) &&
                       std::strncmp(line, kServingPrefix, sizeof kServingPrefix - 1) == 0;
  if (from_child != nullptr) {
    std::fclose(from_child);
  }
  if (!started) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the simulator " + path + " did not start");
  }
  port_ = line + sizeof kServingPrefix - 1;
  port_.erase(port_.find_last_not_of("\r\n") + 1);
}

SimulatorChild::~SimulatorChild() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}
