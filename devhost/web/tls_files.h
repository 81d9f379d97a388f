#pragma once

#include <optional>
#include <string>

namespace web {

// Sets up an OpenSSL server context (an SSL_CTX, as civetweb hands it over)
// for HTTPS with the certificate chain and its private key, both PEM, and
// TLS 1.2 and later only. An encrypted key is refused rather than asked for.
// What is wrong in one phrase ("key file k.pem is not the key of certificate
// c.pem"), none when they serve.
std::optional<std::string> UseTlsFiles(void* ssl_context, const std::string& cert_file,
                                       const std::string& key_file);

// The same check on a context of its own, to refuse the files at start.
std::optional<std::string> TlsFilesProblem(const std::string& cert_file,
                                           const std::string& key_file);

}  // namespace web
