#pragma once

#include <gtest/gtest.h>
#include <modbus.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "sim/options.h"
#include "temp_dir.h"

using RegisterValues = std::map<std::uint16_t, std::uint16_t>;

// Names parameterised cases after their `name` member.
struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& case_info) const {
    return case_info.param.name;
  }
};

// The simulator's command line with `args`.
std::vector<std::string> SimCommand(const std::vector<std::string>& args);

// A running igntc-sim on its own pseudo-terminal; SIGTERM when it goes.
class RunningSim {
 public:
  explicit RunningSim(const std::vector<std::string>& args);
  ~RunningSim();

  const std::string& port() const { return port_; }

  // Stops it with `signal`; its wait status.
  int Stop(int signal);

 private:
  ChildProcess process_;
  std::string port_;
  bool stopped_ = false;
};

// A distinct value for every register the controller has, spread over 0-65535.
// The simulator's command as devhost starts it for --simulate
// (DEVHOST_SIMULATOR): behind the target's emulator in a cross build.
std::string SimulatorCommand();

RegisterValues PatternImage();
std::string ImageJson(const RegisterValues& image);

// A libmodbus RTU master on the simulator's line.
class ModbusClient {
 public:
  ModbusClient(const std::string& port, std::chrono::milliseconds response_timeout,
               int slave = sim::kDefaultSlave);

  struct Reading {
    int error;  // 0, or errno of the failed read
    std::vector<std::uint16_t> values;
  };
  Reading Read(std::uint16_t start, std::uint16_t count);

  modbus_t* get() { return ctx_.get(); }

 private:
  struct Deleter {
    void operator()(modbus_t* ctx) const;
  };
  std::unique_ptr<modbus_t, Deleter> ctx_;
};
