#pragma once

#include <modbus.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "register_image.h"

// The libmodbus RTU server: one mapping per range of holding registers, so an
// address outside them gets libmodbus's "illegal data address" exception.
namespace sim {

struct SlaveRequest {
  int length;  // bytes of the request frame
  int function;
  std::uint16_t start;
  std::uint16_t count;
};

class ModbusSlave {
 public:
  // Opens `device` with libmodbus. Throws std::runtime_error.
  ModbusSlave(const std::string& device, const serial::LineFormat& line, int slave);

  // Waits up to `wait_ms` for a request to this slave; empty on silence or a bad frame.
  // Throws std::runtime_error if the line is gone.
  std::optional<SlaveRequest> Receive(int wait_ms);

  // Answers the last request from `image`; returns the bytes libmodbus wrote.
  int Reply(const SlaveRequest& request, const RegisterImage& image);

 private:
  struct ContextDeleter {
    void operator()(modbus_t* ctx) const;
  };
  struct MappingDeleter {
    void operator()(modbus_mapping_t* mapping) const { modbus_mapping_free(mapping); }
  };
  using Mapping = std::unique_ptr<modbus_mapping_t, MappingDeleter>;

  modbus_mapping_t* MappingFor(const SlaveRequest& request, const RegisterImage& image);

  std::unique_ptr<modbus_t, ContextDeleter> ctx_;
  std::vector<Mapping> range_mappings_;  // in the order of kHoldingRegisters
  Mapping empty_mapping_;
  std::uint8_t query_[MODBUS_RTU_MAX_ADU_LENGTH] = {};
};

}  // namespace sim
