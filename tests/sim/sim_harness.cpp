/*
 * Runs the simulator as a child process and reads its registers over Modbus RTU. RunningSim takes
 * the port from the first line the child prints, and a ModbusClient opened on that port does the
 * reads. PatternImage builds a register image with predictable values, and ImageJson turns such an
 * image into text.
 */
#include "sim_harness.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <stdexcept>

#include "sim/holding_registers.h"

namespace {

constexpr char kServingPrefix[] = "igntc-sim: serving on ";

}  // namespace

std::vector<std::string> SimCommand(const std::vector<std::string>& args) {
  return TargetCommand(IGNTC_SIM_PATH, args);
}

RunningSim::RunningSim(const std::vector<std::string>& args) : process_(SimCommand(args)) {
  const auto line = process_.ReadStdoutLine(std::chrono::seconds(5));
  const std::string prefix = kServingPrefix;
  if (!line || line->rfind(prefix, 0) != 0) {
    // The destructor does not run when the constructor throws, so the child has to be ended here.
    process_.Finish(SIGKILL, std::chrono::seconds(2));
    throw std::runtime_error("igntc-sim did not start: " + process_.Stderr());
  }
  port_ = line->substr(prefix.size());
}

RunningSim::~RunningSim() {
  if (!stopped_) {
    Stop(SIGTERM);
  }
}

int RunningSim::Stop(int signal) {
  stopped_ = true;
  return process_.Finish(signal, std::chrono::seconds(5));
}

std::string SimulatorCommand() {
  const std::string launcher = IGNTC_TARGET_LAUNCHER;
  return launcher.empty() ? IGNTC_SIM_PATH : launcher + " " + IGNTC_SIM_PATH;
}

RegisterValues PatternImage() {
  RegisterValues image;
  for (const sim::RegisterRange& range : sim::kHoldingRegisters) {
    for (std::uint16_t i = 0; i < range.count; ++i) {
      const auto reg = static_cast<std::uint16_t>(range.first + i);
      // 40503 is odd, so multiplying modulo 65536 keeps distinct registers distinct; register 12
      // would give 486053 mod 65536 = 27301.
      image[reg] = static_cast<std::uint16_t>((reg * 40503u + 17u) & 0xFFFFu);
    }
  }
  return image;
}

std::string ImageJson(const RegisterValues& image) {
  std::string json = "{";
  for (const auto& [reg, value] : image) {
    json += (json.size() > 1 ? ",\"" : "\"") + std::to_string(reg) + "\":" + std::to_string(value);
  }
  return json + "}";
}

void ModbusClient::Deleter::operator()(modbus_t* ctx) const {
  modbus_close(ctx);
  modbus_free(ctx);
}

ModbusClient::ModbusClient(const std::string& port, std::chrono::milliseconds response_timeout,
                           int slave)
    : ctx_(modbus_new_rtu(port.c_str(), static_cast<int>(serial::LineFormat{}.baud), 'N', 8, 1)) {
  // libmodbus takes seconds and microseconds apart, the latter below one million: 1500 ms becomes
  // 1 s and 500000 us.
  const auto us = static_cast<std::uint32_t>(response_timeout.count()) * 1000u;
  if (!ctx_ || modbus_set_slave(ctx_.get(), slave) != 0 ||
      modbus_set_response_timeout(ctx_.get(), us / 1000000u, us % 1000000u) != 0 ||
      modbus_connect(ctx_.get()) != 0) {
    throw std::runtime_error(port + ": " + modbus_strerror(errno));
  }
}

ModbusClient::Reading ModbusClient::Read(std::uint16_t start, std::uint16_t count) {
  Reading reading{0, std::vector<std::uint16_t>(count)};
  // A failed read leaves values empty, not filled with the initial zeros.
  if (modbus_read_registers(ctx_.get(), start, count, reading.values.data()) != count) {
    reading.error = errno;
    reading.values.clear();
  }
  return reading;
}
