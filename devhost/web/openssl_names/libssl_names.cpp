// Loaded as "libssl.so" (its soname) for civetweb, which looks up OpenSSL
// 1.1's names there: every name but one it finds in libssl.so.3, which this
// library needs. That one, renamed in OpenSSL 3 and only a macro since, is
// defined here under its old name.
#include <openssl/ssl.h>

#undef SSL_get_peer_certificate

// The peer's certificate, a new reference the caller frees, as in OpenSSL 1.1.
extern "C" X509* SSL_get_peer_certificate(const SSL* ssl) { return SSL_get1_peer_certificate(ssl); }
