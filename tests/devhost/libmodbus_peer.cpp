/*
 * Runs a libmodbus RTU server for slave 1 on a thread of its own, answering reads from a register
 * image.
 */
#include "libmodbus_peer.h"

#include <poll.h>

#include <stdexcept>

LibmodbusPeer::LibmodbusPeer(const std::string& port, const RegisterValues& image,
                             std::uint16_t mapped_below)
    : ctx_(modbus_new_rtu(port.c_str(), 9600, 'N', 8, 1)),
      mapping_(modbus_mapping_new_start_address(0, 0, 0, 0, 0, mapped_below, 0, 0)) {
  if (ctx_ == nullptr || mapping_ == nullptr || modbus_set_slave(ctx_, 1) != 0 ||
      modbus_connect(ctx_) != 0) {
    throw std::runtime_error("cannot start the libmodbus server on " + port);
  }
  for (const auto& [reg, value] : image) {
    // The table has mapped_below entries, so the last index is mapped_below - 1 and registers
    // beyond it are left out.
    if (reg < mapped_below) {
      mapping_->tab_registers[reg] = value;
    }
  }
  // Started last, once the registers are filled, because the thread reads them without a lock.
  thread_ = std::thread([this] { Serve(); });
}

LibmodbusPeer::~LibmodbusPeer() {
  stop_ = true;
  // The thread uses the context and the mapping, so it has to end before either is freed.
  thread_.join();
  modbus_mapping_free(mapping_);
  modbus_close(ctx_);
  modbus_free(ctx_);
}

void LibmodbusPeer::Serve() {
  std::uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
  while (!stop_) {
    pollfd readable{modbus_get_socket(ctx_), POLLIN, 0};
    // Waits at most 50 ms, so a stop is noticed soon even on a silent line.
    if (poll(&readable, 1, 50) <= 0) {
      continue;
    }
    const int length = modbus_receive(ctx_, query);
    if (length > 0) {
      modbus_reply(ctx_, query, length, mapping_);
    }
  }
}
