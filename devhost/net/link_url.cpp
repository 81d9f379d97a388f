/*
 * Splits the text of a link URL into framing, host and port, and refuses with a reason that quotes
 * the whole text.
 */
#include "link_url.h"

#include <stdexcept>

#include "cli/host_port.h"

namespace net {
namespace {

constexpr const char* kModbusTcpScheme = "tcp://";
constexpr const char* kRtuScheme = "rtu+tcp://";

[[noreturn]] void Refuse(const std::string& text, const std::string& why) {
  throw std::invalid_argument("a link URL: '" + text + "' " + why);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

bool IsLinkUrl(const std::string& text) { return text.find("://") != std::string::npos; }

LinkUrl ParseLinkUrl(const std::string& text, bool listening) {
  LinkUrl url;
  std::string rest;
  if (StartsWith(text, kModbusTcpScheme)) {
    rest = text.substr(std::string(kModbusTcpScheme).size());
  } else if (StartsWith(text, kRtuScheme)) {
    url.framing = Framing::kRtu;
    rest = text.substr(std::string(kRtuScheme).size());
  } else {
    Refuse(text, "must start with tcp:// (Modbus TCP) or rtu+tcp:// (RTU over TCP)");
  }
  if (rest.find_first_of("/?#@") != std::string::npos) {
    Refuse(text, "has more than a host and a port");
  }
  cli::HostPort split;
  try {
    // The second argument lets a listener give port 0. A refusal is caught and thrown again so
    // that its message names the URL.
    split = cli::SplitHostPort(rest, listening ? 0 : 1);
  } catch (const std::invalid_argument& refused) {
    Refuse(text, refused.what());
  }
  if (!split.port && url.framing == Framing::kRtu) {
    Refuse(text, "names no port (rtu+tcp:// has no standard one)");
  }
  url.host = split.host;
  url.port = split.port.value_or(kModbusTcpPort);
  return url;
}

}  // namespace net
