/*
 * Serves one slave address through libmodbus. Receive() leaves the raw frame in query_ and returns
 * its parsed head; Reply() then answers from that same buffer, so it must follow its Receive()
 * before the next one overwrites the frame. MappingFor() picks the registers libmodbus may read,
 * and libmodbus itself builds the data or exception reply.
 */
#include "modbus_slave.h"

#include <cerrno>
#include <iterator>
#include <stdexcept>

#include "holding_registers.h"

namespace sim {
namespace {

// errno must still be the one the failed libmodbus call left.
[[noreturn]] void ThrowModbus(const std::string& what) {
  throw std::runtime_error(what + ": " + modbus_strerror(errno));
}

// The relay hands each context only its own requests, so the window in which
// libmodbus would take the next frame for another slave's reply never opens;
// what remains of the response timeout is the pause before it flushes a bad
// frame, kept short.
constexpr std::uint32_t kBadFrameFlushUs = 10000;

bool LineGone(int error) { return error == EBADF || error == EIO || error == ENXIO; }

}  // namespace

// Closing comes first, because modbus_free() releases the context that modbus_close() uses.
void ModbusSlave::ContextDeleter::operator()(modbus_t* ctx) const {
  modbus_close(ctx);
  modbus_free(ctx);
}

ModbusSlave::ModbusSlave(const std::string& device, const serial::LineFormat& line, int slave)
    : ctx_(modbus_new_rtu(device.c_str(), static_cast<int>(line.baud),
                          serial::ParityLetter(line.parity), 8, static_cast<int>(line.stop_bits))),
      empty_mapping_(modbus_mapping_new_start_address(0, 0, 0, 0, 0, 0, 0, 0)) {
  if (!ctx_ || !empty_mapping_) {
    ThrowModbus("libmodbus");
  }
  // Protocol recovery makes libmodbus pause for the response timeout and flush after a bad frame.
  // ctx_ already owns the context, so a throw from here on still releases it.
  if (modbus_set_slave(ctx_.get(), slave) != 0 ||
      modbus_set_error_recovery(ctx_.get(), MODBUS_ERROR_RECOVERY_PROTOCOL) != 0 ||
      modbus_set_response_timeout(ctx_.get(), 0, kBadFrameFlushUs) != 0 ||
      modbus_connect(ctx_.get()) != 0) {
    ThrowModbus(device);
  }
  for (const RegisterRange& range : kHoldingRegisters) {
    range_mappings_.emplace_back(
        modbus_mapping_new_start_address(0, 0, 0, 0, range.first, range.count, 0, 0));
    if (!range_mappings_.back()) {
      ThrowModbus("libmodbus mapping");
    }
  }
}

std::optional<SlaveRequest> ModbusSlave::Receive(int wait_ms) {
  // Split into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. wait_ms must be above
  // 0, as libmodbus takes a zero indication timeout as waiting forever.
  const auto wait_us = static_cast<std::uint32_t>(wait_ms) * 1000u;
  modbus_set_indication_timeout(ctx_.get(), wait_us / 1000000u, wait_us % 1000000u);
  const int length = modbus_receive(ctx_.get(), query_);
  if (length < 0 && LineGone(errno)) {
    ThrowModbus("internal line");
  }
  if (length <= 0) {
    return std::nullopt;  // silence or a bad frame
  }
  const int pdu = modbus_get_header_length(ctx_.get());
  SlaveRequest request{length, query_[pdu], 0, 0};
  // Function code, start and count take five bytes; in a shorter frame start and count stay 0.
  if (length >= pdu + 5) {
    request.start = static_cast<std::uint16_t>(query_[pdu + 1] << 8 | query_[pdu + 2]);
    request.count = static_cast<std::uint16_t>(query_[pdu + 3] << 8 | query_[pdu + 4]);
  }
  return request;
}

modbus_mapping_t* ModbusSlave::MappingFor(const SlaveRequest& request, const RegisterImage& image) {
  // The empty mapping has no addresses, so a register write is refused and cannot alter the served
  // values.
  if (request.function != MODBUS_FC_READ_HOLDING_REGISTERS) {
    return empty_mapping_.get();
  }
  for (std::size_t r = 0; r < kHoldingRangeCount; ++r) {
    const RegisterRange& range = kHoldingRegisters[r];
    // Only the start is tested here. A read of 4 registers from 16 gets the 12-17 mapping, and
    // libmodbus refuses it for running past the end.
    if (Contains(range, request.start)) {
      modbus_mapping_t* mapping = range_mappings_[r].get();
      // Refilled for each request, since the image may have changed since the last one.
      for (std::uint16_t i = 0; i < range.count; ++i) {
        mapping->tab_registers[i] = image.Get(static_cast<std::uint16_t>(range.first + i));
      }
      return mapping;
    }
  }
  return empty_mapping_.get();
}

int ModbusSlave::Reply(const SlaveRequest& request, const RegisterImage& image) {
  const int sent = modbus_reply(ctx_.get(), query_, request.length, MappingFor(request, image));
  if (sent < 0 && LineGone(errno)) {
    ThrowModbus("internal line");
  }
  return sent;
}

}  // namespace sim
