#pragma once

namespace web {

// Loads the host's two libraries that answer civetweb's opening of
// "libssl.so" and "libcrypto.so" with OpenSSL 3 (see openssl_names/), so that
// civetweb can set up TLS where only libssl3 is installed. Once a process;
// they stay loaded. Throws std::runtime_error when one cannot be loaded.
void LoadOpenSslForCivetweb();

}  // namespace web
