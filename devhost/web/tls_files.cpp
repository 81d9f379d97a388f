/*
 * Loads a certificate chain and its key into an OpenSSL context and returns a sentence for the
 * first step that fails, or nothing on success. TlsFilesProblem runs the same steps on a context
 * of its own, so files can be checked without a server.
 */
#include "tls_files.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

namespace web {
namespace {

// OpenSSL's reason for the oldest error it queued, and the queue emptied.
std::string Reason(unsigned long error) {
  // OpenSSL gives null for a code it has no text for.
  const char* reason = ERR_reason_error_string(error);
  ERR_clear_error();
  return reason != nullptr ? reason : "unknown reason";
}

}  // namespace

std::optional<std::string> UseTlsFiles(void* ssl_context, const std::string& cert_file,
                                       const std::string& key_file) {
  auto* context = static_cast<SSL_CTX*>(ssl_context);
  // Errors left on this thread's queue by earlier calls would otherwise be reported as the reason
  // here.
  ERR_clear_error();
  // Returning no passphrase keeps OpenSSL from asking for one on the terminal; an encrypted key
  // fails to load instead.
  SSL_CTX_set_default_passwd_cb(context, [](char*, int, int, void*) { return 0; });
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1) {
    return "cannot set TLS 1.2 as the oldest version: " + Reason(ERR_get_error());
  }
  if (SSL_CTX_use_certificate_chain_file(context, cert_file.c_str()) != 1) {
    return "certificate file " + cert_file +
           " holds no PEM certificate: " + Reason(ERR_get_error());
  }
  // Comes after the certificate, because OpenSSL compares the key with the one already loaded.
  if (SSL_CTX_use_PrivateKey_file(context, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    // Only peeks, so the queue is still full for Reason below when the error isn't a mismatch.
    const unsigned long error = ERR_peek_last_error();
    if (ERR_GET_LIB(error) == ERR_LIB_X509 && ERR_GET_REASON(error) == X509_R_KEY_VALUES_MISMATCH) {
      ERR_clear_error();
      return "key file " + key_file + " is not the key of certificate " + cert_file;
    }
    return "key file " + key_file +
           " holds no unencrypted PEM private key: " + Reason(ERR_get_error());
  }
  return std::nullopt;
}

std::optional<std::string> TlsFilesProblem(const std::string& cert_file,
                                           const std::string& key_file) {
  // The context is freed on every return, and the loaded files with it.
  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_server_method()),
                                                                  &SSL_CTX_free);
  if (!context) {
    return "cannot make a TLS context: " + Reason(ERR_get_error());
  }
  return UseTlsFiles(context.get(), cert_file, key_file);
}

}  // namespace web
