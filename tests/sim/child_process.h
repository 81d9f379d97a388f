#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A program run by a test, with its stdout and stderr on pipes.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // SIGKILL if still running

  pid_t pid() const { return pid_; }

  // The next stdout line, without the newline; empty if none comes in time.
  std::optional<std::string> ReadStdoutLine(std::chrono::milliseconds wait);
  // The next stderr line, the same way; what it reads is no longer in Stderr().
  std::optional<std::string> ReadStderrLine(std::chrono::milliseconds wait);

  // Sends `signal` (if non-zero) and reaps the child; its wait status, or -1
  // if it did not end in time.
  int Finish(int signal, std::chrono::milliseconds wait);

  // All of stderr, once the child has finished.
  std::string Stderr();

  // Reads stdout and stderr until the child closes both, then reaps it; its
  // wait status, or -1 after SIGKILL when it outlives the limit.
  int WaitForEnd(std::chrono::milliseconds limit, std::string& out);

 private:
  static std::optional<std::string> ReadLine(int fd, std::string& buffered,
                                             std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  std::string stdout_buffer_;
  std::string stderr_buffer_;
};

// The command that runs a program built for the target, with its arguments:
// natively the program itself, in a cross build behind the target's emulator.
std::vector<std::string> TargetCommand(const std::string& program,
                                       const std::vector<std::string>& args);

// Runs a program to its end: wait status, stdout, stderr.
struct RunResult {
  int status;
  std::string out;
  std::string err;
};
RunResult RunToEnd(const std::vector<std::string>& argv,
                   std::chrono::milliseconds limit = std::chrono::seconds(120));
