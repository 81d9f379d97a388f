#pragma once

#include <modbus.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "sim_harness.h"

// libmodbus's own RTU server, in a thread, serving holding registers 0 up to
// mapped_below from an image; anything above gets libmodbus's exception 2.
class LibmodbusPeer {
 public:
  LibmodbusPeer(const std::string& port, const RegisterValues& image, std::uint16_t mapped_below);
  ~LibmodbusPeer();
  LibmodbusPeer(const LibmodbusPeer&) = delete;
  LibmodbusPeer& operator=(const LibmodbusPeer&) = delete;

 private:
  void Serve();

  modbus_t* ctx_;
  modbus_mapping_t* mapping_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
