#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace runner {

// igntc-sim started as a child on its own pseudo-terminal with its built-in
// day, ended with the object. The simulator sits beside the running program,
// or DEVHOST_SIMULATOR names its command.
class SimulatorChild {
 public:
  // Starts the simulator with args and waits for the terminal it serves;
  // throws std::runtime_error when it does not start.
  explicit SimulatorChild(const std::vector<std::string>& args);
  ~SimulatorChild();
  SimulatorChild(const SimulatorChild&) = delete;
  SimulatorChild& operator=(const SimulatorChild&) = delete;

  // The terminal a master opens.
  const std::string& Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::string port_;
};

}  // namespace runner
