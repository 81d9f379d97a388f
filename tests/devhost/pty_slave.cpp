/*
 * Runs a Modbus slave on its own thread, from opening the port to the last reply. Serve collects
 * bytes until a valid request stands at the front of the buffer, waits out its hold, and has
 * Answer build the reply that Send writes. The descriptor stays open until the destructor has
 * joined the thread, and stop_ is the flag through which either the destructor or a failed write
 * ends the loop.
 */
#include "pty_slave.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "rtu/crc16.h"
#include "rtu/modbus_codes.h"

namespace {

// Slave, function, two bytes each of start and count, then the CRC: 1 + 1 + 2 + 2 + 2.
constexpr std::size_t kRequestLength = 8;

}  // namespace

PtySlave::PtySlave(const std::string& port, const RegisterValues& image, Hold hold,
                   std::chrono::nanoseconds character)
    : fd_(::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)),
      image_(image),
      hold_(std::move(hold)),
      character_(character) {
  if (fd_ < 0) {
    throw std::runtime_error("cannot open " + port);
  }
  // Started last, so a failed open throws with no thread to join.
  thread_ = std::thread([this] { Serve(); });
}

PtySlave::~PtySlave() {
  stop_ = true;
  thread_.join();
  ::close(fd_);
}

void PtySlave::Serve() {
  std::vector<std::uint8_t> buffer;
  while (!stop_) {
    pollfd readable{fd_, POLLIN, 0};
    // The 20 ms limit lets an idle thread see stop_.
    if (::poll(&readable, 1, 20) <= 0) {
      continue;
    }
    std::uint8_t chunk[256];
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got <= 0) {
      continue;
    }
    buffer.insert(buffer.end(), chunk, chunk + got);
    while (buffer.size() >= kRequestLength) {
      const bool request = buffer[1] == rtu::function::kReadHoldingRegisters &&
                           rtu::HasValidCrc(buffer.data(), kRequestLength);
      if (!request) {
        // Dropping one byte, not eight, finds a request that begins after stray bytes.
        buffer.erase(buffer.begin());
        continue;
      }
      // High byte first: 0x01 0x2C is 300.
      const auto start = static_cast<std::uint16_t>(buffer[2] << 8 | buffer[3]);
      const auto count = static_cast<std::uint16_t>(buffer[4] << 8 | buffer[5]);
      const std::uint8_t slave = buffer[0];
      buffer.erase(buffer.begin(), buffer.begin() + kRequestLength);
      Wait(hold_(answered_++, start));
      Answer(slave, start, count);
    }
  }
}

void PtySlave::Answer(std::uint8_t slave, std::uint16_t start, std::uint16_t count) {
  std::vector<std::uint8_t> reply = {slave, rtu::function::kReadHoldingRegisters,
                                     static_cast<std::uint8_t>(2 * count)};
  for (std::uint16_t i = 0; i < count; ++i) {
    // A register missing from the image reads as 0.
    const auto found = image_.find(static_cast<std::uint16_t>(start + i));
    const std::uint16_t value = found != image_.end() ? found->second : 0;
    reply.push_back(static_cast<std::uint8_t>(value >> 8));
    reply.push_back(static_cast<std::uint8_t>(value & 0xFF));
  }
  reply.resize(reply.size() + rtu::kCrcLength);
  rtu::AppendCrc(reply.data(), reply.size() - rtu::kCrcLength);
  if (!Send(reply)) {
    stop_ = true;
  }
}

bool PtySlave::Send(const std::vector<std::uint8_t>& reply) const {
  if (character_.count() == 0) {
    return ::write(fd_, reply.data(), reply.size()) == static_cast<ssize_t>(reply.size());
  }
  const auto begins = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < reply.size(); ++i) {
    // Each byte is timed from the start, so delays don't add up: at 1 ms a character, the third is
    // due at 3 ms.
    std::this_thread::sleep_until(begins + character_ * static_cast<int>(i + 1));
    if (::write(fd_, &reply[i], 1) != 1) {
      return false;
    }
  }
  return true;
}

void PtySlave::Wait(std::chrono::milliseconds hold) const {
  const auto until = std::chrono::steady_clock::now() + hold;
  // Short sleeps let a long hold end soon after stop_ is set.
  while (!stop_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
