#pragma once

#include <string>

namespace net {

// How a link carries Modbus: MBAP frames (a Modbus TCP gateway) or the RTU
// frames of the serial line, CRC included (a serial device server).
enum class Framing { kModbusTcp, kRtu };

// Where a link goes: "tcp://HOST[:PORT]" (port 502 by default) or
// "rtu+tcp://HOST:PORT" (a port is required: device servers have no
// standard one). HOST is a name, an IPv4 address or a bracketed IPv6 address.
struct LinkUrl {
  Framing framing = Framing::kModbusTcp;
  std::string host;  // without brackets
  int port = 0;
};

constexpr int kModbusTcpPort = 502;

// True when the text names a link rather than a device path: it has a scheme.
bool IsLinkUrl(const std::string& text);

// Throws std::invalid_argument with a one-line reason naming the text. A
// listener's URL may give port 0: any free port.
LinkUrl ParseLinkUrl(const std::string& text, bool listening = false);

}  // namespace net
