#pragma once

#include <cstddef>
#include <cstdint>

// Modbus function and exception codes used on the serial line.
namespace rtu {

namespace function {
constexpr std::uint8_t kReadCoils = 0x01;
constexpr std::uint8_t kReadDiscreteInputs = 0x02;
constexpr std::uint8_t kReadHoldingRegisters = 0x03;
constexpr std::uint8_t kReadInputRegisters = 0x04;
constexpr std::uint8_t kWriteSingleCoil = 0x05;
constexpr std::uint8_t kWriteSingleRegister = 0x06;
constexpr std::uint8_t kWriteMultipleCoils = 0x0F;
constexpr std::uint8_t kWriteMultipleRegisters = 0x10;
// Set in the function byte of an exception reply.
constexpr std::uint8_t kExceptionFlag = 0x80;
}  // namespace function

namespace exception {
constexpr std::uint8_t kIllegalDataAddress = 0x02;
// A gateway's own answers: it has no path to the unit, or the unit did not respond.
constexpr std::uint8_t kGatewayPathUnavailable = 0x0A;
constexpr std::uint8_t kGatewayTargetFailed = 0x0B;
}  // namespace exception

// Frame limits of the serial line.
constexpr std::uint8_t kMinSlave = 1;
constexpr std::uint8_t kMaxSlave = 247;
constexpr std::uint16_t kMaxReadRegisters = 125;
constexpr std::size_t kMaxFrameLength = 256;
constexpr std::size_t kCrcLength = 2;

}  // namespace rtu
