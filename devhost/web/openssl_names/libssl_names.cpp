// Loaded as "libssl.so" (its soname) for civetweb, which looks up OpenSSL
// 1.1's names there and calls them as 1.1 declared them. Most it finds in
// libssl.so.3, which this library needs. Defined here are the two whose 1.1
// form OpenSSL 3 lacks: one renamed (only a macro under the old name now),
// one whose options widened from unsigned long to 64 bits, which on a
// 32-bit ARM are passed in other registers. OpenSSL's header is left out: it
// declares the new forms.
#include <dlfcn.h>

#include <cstdint>

struct ssl_st;
struct ssl_ctx_st;
struct x509_st;

extern "C" x509_st* SSL_get1_peer_certificate(const ssl_st* ssl);

namespace {

using SetOptions = std::uint64_t (*)(ssl_ctx_st*, std::uint64_t);

// OpenSSL 3's own, looked up in libssl.so.3 alone (past this library's
// name for it).
SetOptions OpenSsl3SetOptions() {
  static const SetOptions set_options = [] {
    void* libssl = dlopen("libssl.so.3", RTLD_NOW | RTLD_NOLOAD);
    return reinterpret_cast<SetOptions>(dlsym(libssl, "SSL_CTX_set_options"));
  }();
  return set_options;
}

}  // namespace

// The peer's certificate, a new reference the caller frees, as in OpenSSL 1.1.
extern "C" x509_st* SSL_get_peer_certificate(const ssl_st* ssl) {
  return SSL_get1_peer_certificate(ssl);
}

// Adds the options; all of them after, as in OpenSSL 1.1 (whose options fit
// in unsigned long).
extern "C" unsigned long SSL_CTX_set_options(ssl_ctx_st* context, unsigned long options) {
  return static_cast<unsigned long>(OpenSsl3SetOptions()(context, options));
}
