/*
 * Runs the simulator as a child process and learns its port from the first line it prints. The
 * constructor forks: the child becomes the simulator in RunSimulator, while the parent blocks on a
 * pipe until that line or the end of output arrives. pid_ then lets the destructor end and reap
 * the child.
 */
#include "simulator_child.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "profile/installed_paths.h"

namespace runner {
namespace {

constexpr char kServingPrefix[] = "igntc-sim: serving on ";

// The simulator's command: DEVHOST_SIMULATOR (words separated by blanks) when
// set, else igntc-sim beside the running program.
std::vector<std::string> SimulatorCommand() {
  std::vector<std::string> command;
  // Quotes have no meaning here, so a path with a blank in it splits in two. A value of blanks
  // alone gives no words and falls back to the default.
  if (const char* configured = std::getenv("DEVHOST_SIMULATOR")) {
    std::istringstream words(configured);
    for (std::string word; words >> word;) {
      command.push_back(word);
    }
  }
  if (!command.empty()) {
    return command;
  }
  return {profile::ProgramDir() + "/igntc-sim"};
}

[[noreturn]] void RunSimulator(std::vector<std::string> command, int out) {
  // The child ends with its parent, and takes stop signals and SIGPIPE again.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // Ignored signals and the signal mask survive exec, so both are reset before it.
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  dup2(out, STDOUT_FILENO);
  std::vector<char*> argv;
  for (std::string& word : command) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  std::fprintf(stderr, "devhost: cannot start %s: %s\n", argv[0], std::strerror(errno));
  // _exit skips the exit handlers and stdio buffers copied from the parent.
  _exit(127);
}

}  // namespace

SimulatorChild::SimulatorChild(const std::vector<std::string>& args) {
  std::vector<std::string> command = SimulatorCommand();
  command.insert(command.end(), args.begin(), args.end());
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
    RunSimulator(command, pipe_fds[1]);
  }
  // With this copy of the write end open, fgets would never see the end of output if the child
  // died silently.
  close(pipe_fds[1]);
  std::FILE* from_child = fdopen(pipe_fds[0], "r");
  char line[PATH_MAX + sizeof kServingPrefix];
  const bool started = from_child != nullptr && std::fgets(line, sizeof line, from_child) &&
                       std::strncmp(line, kServingPrefix, sizeof kServingPrefix - 1) == 0;
  if (from_child != nullptr) {
    std::fclose(from_child);
  }
  if (!started) {
    // The destructor does not run when the constructor throws, so the child is ended and reaped
    // here.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the simulator " + command[0] + " did not start");
  }
  port_ = line + sizeof kServingPrefix - 1;
  // "igntc-sim: serving on /dev/pts/4\n" leaves "/dev/pts/4".
  port_.erase(port_.find_last_not_of("\r\n") + 1);
}

SimulatorChild::~SimulatorChild() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace runner
