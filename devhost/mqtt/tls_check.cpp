/*
 * Makes a trial TLS connection to a broker and reports in words why its certificate fails, or
 * nothing when it passes. TlsVerdict() has Connect() find an address that answers, loads the CA,
 * sets the expected host, shakes hands and then reads the verification result. CaFileProblem() is
 * a separate test that a file opens and holds a readable certificate. OpenSSL objects sit in
 * unique_ptrs, so every early return frees them.
 */
#include "tls_check.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "io/file_descriptor.h"

namespace mqtt {
namespace {

// The free function is part of the type, so the deleter stores nothing. It must return void, which
// is why Bio uses BIO_free_all and not BIO_free, which returns int.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* pointer) const { Free(pointer); }
};
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Context = std::unique_ptr<SSL_CTX, Freer<SSL_CTX, SSL_CTX_free>>;
using Connection = std::unique_ptr<SSL, Freer<SSL, SSL_free>>;

std::string OpenSslError() {
  const unsigned long code = ERR_get_error();
  // Only the oldest error is reported; the rest are dropped so that a later failure is not
  // explained by an old one.
  ERR_clear_error();
  // An empty queue is possible, for example when the peer just closes the connection during the
  // handshake.
  if (code == 0) {
    return "no reason given";
  }
  const char* reason = ERR_reason_error_string(code);
  return reason != nullptr ? reason : "error " + std::to_string(code);
}

bool IsAddress(const std::string& host) {
  // Sized for IPv6, so it holds an IPv4 address too; only whether the parsing succeeds matters.
  unsigned char bytes[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// A TCP connection to the broker within limit; reads and writes time out after it too.
serial::FileDescriptor Connect(const BrokerAddress& broker, std::chrono::milliseconds limit,
                               std::string& why) {
  // The family is left unspecified, so IPv4 and IPv6 addresses are both tried, in the resolver's
  // order. The limit applies to each address in turn: two silent ones at 3000 ms take about 6
  // seconds, besides the name lookup.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int lookup =
      getaddrinfo(broker.host.c_str(), std::to_string(broker.port).c_str(), &hints, &found);
  if (lookup != 0) {
    why = gai_strerror(lookup);
    return serial::FileDescriptor();
  }
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, freeaddrinfo);
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    serial::FileDescriptor fd(
        socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.IsOpen()) {
      continue;
    }
    if (connect(fd.get(), address->ai_addr, address->ai_addrlen) != 0 && errno != EINPROGRESS) {
      why = std::strerror(errno);
      continue;
    }
    pollfd wait{fd.get(), POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    // A refused connection also wakes poll(), so SO_ERROR has to tell success from failure. On a
    // timeout error is still 0, which gives "no answer".
    if (poll(&wait, 1, static_cast<int>(limit.count())) != 1 ||
        getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      why = error != 0 ? std::strerror(error) : "no answer";
      continue;
    }
    // Blocking again, because SSL_connect() is called just once and the timeouts below bound its
    // reads and writes.
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    // 2500 ms becomes 2 s and 500000 us.
    timeval timeout{static_cast<time_t>(limit.count() / 1000),
                    static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
    setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return fd;
  }
  // why holds the reason noted last, from the latest address that failed to connect.
  return serial::FileDescriptor();
}

}  // namespace

std::optional<std::string> CaFileProblem(const std::string& path) {
  const Bio file(BIO_new_file(path.c_str(), "r"));
  if (!file) {
    ERR_clear_error();
    return std::string("cannot be opened");
  }
  const Certificate first(PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr));
  // Cleared whether or not the read succeeded, so nothing is left in the queue for a later
  // OpenSslError().
  ERR_clear_error();
  if (!first) {
    return std::string("holds no PEM certificate");
  }
  return std::nullopt;
}

std::optional<std::string> TlsVerdict(const BrokerAddress& broker, const std::string& ca_file,
                                      std::chrono::milliseconds limit) {
  std::string why;
  // Declared before the SSL object and so destroyed after it: the socket is still there for the
  // shutdown and SSL_free().
  const serial::FileDescriptor fd = Connect(broker, limit, why);
  if (!fd.IsOpen()) {
    return "cannot reach the broker to check its certificate: " + why;
  }
  const Context context(SSL_CTX_new(TLS_client_method()));
  if (!context) {
    return "cannot set up TLS: " + OpenSslError();
  }
  // Exactly one of the two is set: the given file, or the system's directory when no file is
  // named.
  const char* file = ca_file.empty() ? nullptr : ca_file.c_str();
  const char* directory = ca_file.empty() ? "/etc/ssl/certs" : nullptr;
  if (SSL_CTX_load_verify_locations(context.get(), file, directory) != 1) {
    return "cannot load the CA: " + OpenSslError();
  }
  // Verified here, not refused: the handshake ends and tells the reason.
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
  const Connection connection(SSL_new(context.get()));
  if (!connection) {
    return "cannot set up TLS: " + OpenSslError();
  }
  // An address is matched against the certificate's IP entries and a name against its host names.
  // Only a name is sent as SNI, which does not allow addresses.
  if (IsAddress(broker.host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(connection.get()), broker.host.c_str());
  } else {
    SSL_set1_host(connection.get(), broker.host.c_str());
    // SSL_set_tlsext_host_name, without its cast.
    SSL_ctrl(connection.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
             const_cast<char*>(broker.host.c_str()));
  }
  SSL_set_fd(connection.get(), fd.get());
  if (SSL_connect(connection.get()) != 1) {
    return "TLS handshake failed: " + OpenSslError();
  }
  const long result = SSL_get_verify_result(connection.get());
  // Sends the closing notice without waiting for the broker's; the verdict does not depend on it.
  SSL_shutdown(connection.get());
  // Tested before the result is used, because OpenSSL reports X509_V_OK when the peer sent no
  // certificate at all.
  if (SSL_get0_peer_certificate(connection.get()) == nullptr) {
    return std::string("the broker sent no certificate");
  }
  if (result != X509_V_OK) {
    return std::string("the broker's certificate is not trusted: ") +
           X509_verify_cert_error_string(result);
  }
  return std::nullopt;
}

}  // namespace mqtt
