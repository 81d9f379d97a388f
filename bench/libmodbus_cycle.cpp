// The nine blocks of a cycle read by a plain libmodbus master loop, timed:
//   libmodbus_cycle PORT none|even WARMUP CYCLES
// PORT is a serial port, or tcp://IPV4:PORT for libmodbus's Modbus TCP
// client. Prints the mean cycle time in milliseconds over CYCLES after
// WARMUP cycles.
#include <modbus.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/link_url.h"
#include "register_map.h"

namespace {

// Reads the blocks in table order into one buffer, each overwriting the last, since only the time
// matters. The first failed block ends the cycle.
bool ReadCycle(modbus_t* context) {
  std::uint16_t registers[MODBUS_MAX_READ_REGISTERS];
  for (const ReadBlock& block : kReadBlocks) {
    // libmodbus returns the number of registers read, or -1, so anything but the full count is a
    // failure.
    if (modbus_read_registers(context, block.start, block.count, registers) != block.count) {
      std::fprintf(stderr, "libmodbus_cycle: read of %u at %u failed: %s\n", block.count,
                   block.start, modbus_strerror(errno));
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: libmodbus_cycle PORT none|even WARMUP CYCLES\n");
    return 2;
  }
  const std::string parity = argv[2];
  const unsigned long warmup = std::strtoul(argv[3], nullptr, 10);
  const unsigned long cycles = std::strtoul(argv[4], nullptr, 10);
  // strtoul gives 0 for text that is no number, so this also refuses a non-numeric CYCLES and
  // keeps the mean from dividing by zero. A WARMUP of 0 is accepted.
  if ((parity != "none" && parity != "even") || cycles == 0) {
    std::fprintf(stderr, "usage: libmodbus_cycle PORT none|even WARMUP CYCLES\n");
    return 2;
  }
  const std::string port = argv[1];
  modbus_t* context = nullptr;
  if (net::IsLinkUrl(port)) {
    const net::LinkUrl url = net::ParseLinkUrl(port);
    context = modbus_new_tcp(url.host.c_str(), url.port);
  } else {
    // Only the parity comes from the command line: the line runs at 9600 baud with 8 data bits and
    // 1 stop bit. Over TCP the parity argument is still checked but has no effect.
    context = modbus_new_rtu(port.c_str(), 9600, parity == "even" ? 'E' : 'N', 8, 1);
  }
  // The order matters: the null check guards the calls after it, and the slave address is set
  // before connecting.
  if (context == nullptr || modbus_set_slave(context, 1) != 0 || modbus_connect(context) != 0) {
    std::fprintf(stderr, "libmodbus_cycle: cannot open %s: %s\n", argv[1], modbus_strerror(errno));
    return 1;
  }
  // One second and no microseconds.
  modbus_set_response_timeout(context, 1, 0);
  int status = 0;
  // A failure here leaves status at 1, which also skips the timed loop and the printed mean.
  for (unsigned long k = 0; k < warmup && status == 0; ++k) {
    status = ReadCycle(context) ? 0 : 1;
  }
  const auto start = std::chrono::steady_clock::now();
  for (unsigned long k = 0; k < cycles && status == 0; ++k) {
    status = ReadCycle(context) ? 0 : 1;
  }
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  if (status == 0) {
    // For example, 10 cycles in 2500 ms print 250.00.
    std::printf("%.2f\n", elapsed.count() / static_cast<double>(cycles));
  }
  modbus_close(context);
  modbus_free(context);
  return status;
}
