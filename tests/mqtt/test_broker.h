#pragma once

#include <memory>
#include <string>

#include "child_process.h"
#include "temp_dir.h"

// Debian's mosquitto on loopback ports of its own, with its own configuration
// and persistence in a temporary directory; stopped when it goes.
class TestBroker {
 public:
  // listener_lines follow the plain listener's "listener PORT 127.0.0.1"
  // line; more may open further listeners (see Dir and a FreePort).
  explicit TestBroker(const std::string& listener_lines = "allow_anonymous true\n",
                      const std::string& more = "");
  ~TestBroker();

  int port() const { return port_; }
  std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }
  const TempDir& Dir() const { return dir_; }

  // Stops the broker (it saves its persistence) and starts it again on the same ports.
  void Stop();
  void Start();

 private:
  TempDir dir_;
  int port_;
  std::unique_ptr<ChildProcess> broker_;
};

// A loopback TCP port that nothing listens on now.
int FreePort();

// Blocks until something accepts on the loopback port, or the limit passes.
bool WaitForListener(int port);
