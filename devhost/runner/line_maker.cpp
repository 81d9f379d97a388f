/*
 * Picks the transport and the master for a device's port: a plain path gets a serial port, a link
 * URL a TCP connection. The timeout, retry and echo settings reach the master in all three cases.
 */
#include "line_maker.h"

#include <stdexcept>

#include "hosting/serial_transport.h"
#include "hosting/tcp_transport.h"
#include "mbtcp/master.h"
#include "net/link_url.h"

namespace runner {
namespace {

// A connection attempt, name look-up included, is given this long.
constexpr std::chrono::seconds kConnectTimeout{3};

// Wraps a failed look-up in a UsageError that names the device, its port and its slave, so that
// the user can find the entry in a configuration of many.
std::vector<net::Address> ResolveAtStart(const DeviceConfig& config, const net::LinkUrl& url) {
  try {
    return net::Resolve(url.host, url.port);
  } catch (const std::runtime_error& error) {
    throw UsageError("device " + std::to_string(config.device_id) + " (" + config.port + " slave " +
                     std::to_string(config.slave) + "): " + error.what());
  }
}

}  // namespace

std::unique_ptr<hosting::Line> MakeLine(const DeviceConfig& config) {
  rtu::LineSettings settings;
  settings.format = config.format;
  settings.response_timeout = std::chrono::milliseconds(config.timeout_ms);
  settings.retries = config.retries;
  settings.echo = config.echo;
  if (!net::IsLinkUrl(config.port)) {
    return std::make_unique<hosting::Line>(
        std::make_unique<hosting::SerialTransport>(config.port, config.format), settings);
  }
  const net::LinkUrl url = net::ParseLinkUrl(config.port);  // checked with the options
  auto transport = std::make_unique<hosting::TcpTransport>(
      config.port, url, ResolveAtStart(config, url), kConnectTimeout);
  // RTU frames over TCP need just another transport, so the line keeps the master it uses on a
  // serial port. Other framing brings its own master through the factory below.
  if (url.framing == net::Framing::kRtu) {
    return std::make_unique<hosting::Line>(std::move(transport), settings);
  }
  // settings is captured by value, so the factory does not depend on this function's local
  // variable.
  return std::make_unique<hosting::Line>(
      std::move(transport), [settings](rtu::LineWriter& writer, rtu::ReplySink& sink) {
        return std::make_unique<mbtcp::Master>(settings, writer, sink);
      });
}

}  // namespace runner
