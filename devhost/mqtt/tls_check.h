#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "broker_address.h"

namespace mqtt {

// Why the file is no CA for TLS: it holds no PEM certificate that OpenSSL
// reads. Nothing when it holds one.
std::optional<std::string> CaFileProblem(const std::string& path);

// libmosquitto says only "A TLS error occurred". This makes a TLS handshake of
// its own with OpenSSL, to the same broker with the same CA (empty: the
// system's) and host name, and tells why the broker's certificate is not
// trusted ("unable to get local issuer certificate", "hostname mismatch"),
// or why the handshake failed. Nothing when it verifies. Waits at most limit.
std::optional<std::string> TlsVerdict(const BrokerAddress& broker, const std::string& ca_file,
                                      std::chrono::milliseconds limit);

}  // namespace mqtt
