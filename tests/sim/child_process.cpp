/*
 * Starts a program with its output on two pipes, reads it line by line or to the end, and reaps
 * it. Bytes read past a line wait in a buffer per stream, which the later whole-stream reads hand
 * out first. pid_ is positive only until the child is reaped, which keeps Finish and the
 * destructor from signalling a process id that may have been reused. RunToEnd puts these steps
 * together for a program that ends by itself.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int out[2];
  int err[2];
  // The dup2 copies do not inherit close-on-exec, so the new program keeps only its stdout and
  // stderr. A leaked write end in any other child would hold back end of file.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork");
  }
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only if execvp fails; 127 is also what a shell reports for a command it cannot find.
    _exit(127);
  }
  // With the parent's write ends closed, the pipes reach end of file when the child side closes
  // them.
  close(out[1]);
  close(err[1]);
  stdout_fd_ = out[0];
  stderr_fd_ = err[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    Finish(SIGKILL, std::chrono::seconds(5));
  }
  close(stdout_fd_);
  close(stderr_fd_);
}

std::optional<std::string> ChildProcess::ReadStdoutLine(std::chrono::milliseconds wait) {
  return ReadLine(stdout_fd_, stdout_buffer_, wait);
}

std::optional<std::string> ChildProcess::ReadStderrLine(std::chrono::milliseconds wait) {
  return ReadLine(stderr_fd_, stderr_buffer_, wait);
}

// Looks in the buffer before waiting, so a line already there is returned even with a wait of
// zero. If one read brings "a\nb", the call returns "a" and leaves "b" for the next one. On
// time-out or end of file an unfinished line stays in the buffer.
std::optional<std::string> ChildProcess::ReadLine(int fd, std::string& buffered,
                                                  std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const std::size_t newline = buffered.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered.substr(0, newline);
      buffered.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd entry{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
      return std::nullopt;
    }
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      return std::nullopt;
    }
    buffered.append(buffer, static_cast<std::size_t>(n));
  }
}

// After a time-out pid_ stays set, so a later call can signal and wait again; once the child is
// reaped, further calls return -1 at once.
int ChildProcess::Finish(int signal, std::chrono::milliseconds wait) {
  if (pid_ <= 0) {
    return -1;
  }
  if (signal != 0) {
    kill(pid_, signal);
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs, hence the short sleeps up to the
  // deadline.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  return status;
}

std::string ChildProcess::Stderr() { return stderr_buffer_ + ReadAll(stderr_fd_); }

// Serves both pipes in one loop: a child that fills one pipe would block for good if the parent
// were waiting on the other.
int ChildProcess::WaitForEnd(std::chrono::milliseconds limit, std::string& out) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Starts with what ReadStdoutLine read but did not return.
  out = stdout_buffer_;
  stdout_buffer_.clear();
  pollfd pipes[] = {{stdout_fd_, POLLIN, 0}, {stderr_fd_, POLLIN, 0}};
  std::string* sinks[] = {&out, &stderr_buffer_};
  while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      Finish(SIGKILL, std::chrono::seconds(5));
      return -1;
    }
    // A time-out or an interrupted poll goes back to the deadline check, which decides whether to
    // give up.
    if (poll(pipes, 2, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    for (std::size_t i = 0; i < 2; ++i) {
      // A hang-up counts as well: read still delivers what is left in the pipe and only then
      // returns 0.
      if (pipes[i].fd >= 0 && pipes[i].revents != 0) {
        char buffer[4096];
        const ssize_t n = read(pipes[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
          pipes[i].fd = -1;  // closed: poll skips negative descriptors
        }
      }
    }
  }
  return Finish(0, std::chrono::seconds(5));
}

std::vector<std::string> TargetCommand(const std::string& program,
                                       const std::vector<std::string>& args) {
  std::vector<std::string> command;
  // Splits at white space only, so "emu -L dir" gives three words and quotes have no effect. A
  // launcher without words leaves the program first.
  std::istringstream launcher(IGNTC_TARGET_LAUNCHER);
  for (std::string word; launcher >> word;) {
    command.push_back(word);
  }
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

RunResult RunToEnd(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  ChildProcess child(argv);
  std::string out;
  const int status = child.WaitForEnd(limit, out);
  // Stderr reads to end of file, so it has to come after WaitForEnd.
  return {status, out, child.Stderr()};
}
