/*
 * Runs a civetweb server that answers from the latest snapshot and streams events from the feed.
 * The constructor sets up TLS when a certificate is given, starts the threads and registers one
 * handler for all paths. Each request passes through Handle to Serve, which checks the login, then
 * the method, then the path. Event streams go on to Stream, which keeps its thread until the
 * client leaves or the feed ends; the destructor therefore closes the feed before it stops
 * civetweb.
 */
#include "http_server.h"

#include <civetweb.h>
#include <sys/random.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

#include "api_json.h"
#include "basic_auth.h"
#include "civetweb_openssl.h"
#include "http_response.h"
#include "metrics_text.h"
#include "services/hex.h"
#include "services/json_lines_sink.h"
#include "status_page.h"
#include "tls_files.h"

namespace web {
namespace {

constexpr const char* kJson = "application/json";

// A fresh nonce for the page's own inline script and style.
std::string Nonce() {
  std::vector<unsigned char> bytes(16);
  // Fewer bytes than asked for count as failure, so no page goes out with a partly filled nonce.
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("no random bytes for a nonce");
  }
  return services::LowerHex(bytes);
}

Response PageResponse() {
  // The page and its policy must carry the same nonce, or the browser blocks the inline script and
  // style.
  const std::string nonce = Nonce();
  Response response;
  response.type = "text/html; charset=utf-8";
  response.body = StatusPage(nonce);
  response.policy =
      "script-src 'nonce-" + nonce + "'; style-src 'nonce-" + nonce + "'; connect-src 'self'";
  return response;
}

Response JsonResponse(std::string body) {
  Response response;
  response.type = kJson;
  response.body = std::move(body);
  return response;
}

// "/api/devices/12": 12; none for anything but digits after the slash.
std::optional<unsigned> DeviceId(const std::string& path) {
  const std::string prefix = "/api/devices/";
  if (path.rfind(prefix, 0) != 0) {
    return std::nullopt;
  }
  const std::string digits = path.substr(prefix.size());
  // 4294967295, the largest id, has ten digits. The length limit keeps the number well within what
  // strtoull can hold, and the check after it refuses the ten-digit numbers above that, such as
  // 4294967296.
  if (digits.empty() || digits.size() > 10 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const unsigned long long id = std::strtoull(digits.c_str(), nullptr, 10);
  if (id > 0xFFFFFFFFULL) {
    return std::nullopt;
  }
  return static_cast<unsigned>(id);
}

}  // namespace

HttpServer::HttpServer(const HttpOptions& options, SnapshotBoard& board, EventFeed& feed,
                       services::EventDetails details)
    : options_(options), board_(board), feed_(feed), details_(std::move(details)) {
  // The certificate file alone decides on TLS. The libraries must be loaded before
  // mg_init_library, which looks for OpenSSL by name.
  const bool tls = !options.cert_file.empty();
  if (tls) {
    LoadOpenSslForCivetweb();
  }
  // A civetweb that still cannot set up TLS says so here: HTTPS is refused
  // rather than served in the clear.
  const unsigned features = tls ? MG_FEATURES_TLS : 0;
  // Returns the features it could set up. Without TLS the mask is 0 and this test cannot fail.
  if ((mg_init_library(features) & features) != features) {
    // The destructor does not run when a constructor throws, so each failure after the init has to
    // undo it here.
    mg_exit_library();
    throw std::runtime_error("--http-cert: this civetweb cannot set up TLS with the OpenSSL here");
  }
  const std::string ports = HostAndPort(options.address, options.port) + (tls ? "s" : "");
  const std::string threads = std::to_string(kThreads);
  const std::string timeout = std::to_string(kRequestTimeoutMs);
  const std::string request_bytes = std::to_string(kMaxRequestBytes);
  // Names and values in turn, ended by a null pointer. The array only points into the strings
  // above, so they must live until mg_start2 has returned.
  const char* settings[] = {"listening_ports",
                            ports.c_str(),
                            "num_threads",
                            threads.c_str(),
                            "connection_queue",
                            "16",
                            "request_timeout_ms",
                            timeout.c_str(),
                            "keep_alive_timeout_ms",
                            "5000",
                            "enable_keep_alive",
                            "yes",
                            "max_request_size",
                            request_bytes.c_str(),
                            "ssl_protocol_version",
                            "4",  // TLS 1.2 and later
                            "additional_header",
                            "X-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY",
                            nullptr};
  mg_callbacks callbacks{};
  callbacks.init_ssl = &HttpServer::InitTls;
  // A nonzero result tells civetweb that the message is dealt with, so it writes no log of its
  // own.
  callbacks.log_message = [](const mg_connection*, const char*) { return 1; };
  // The start already calls InitTls with this pointer, before the constructor has ended; options_
  // is set by then through the initializer list.
  mg_init_data init{&callbacks, this, settings};
  char why[256] = {};
  mg_error_data error{nullptr, why, sizeof why};
  context_ = mg_start2(&init, &error);
  if (context_ == nullptr) {
    mg_exit_library();
    throw std::runtime_error("--http " + HostAndPort(options.address, options.port) +
                             ": cannot listen: " + why);
  }
  // "/" matches every path in civetweb, which leaves the routing to Serve.
  mg_set_request_handler(context_, "/", &HttpServer::Handle, this);
  // With port 0 the system picks the port, so the URL needs the one really bound.
  mg_server_port bound{};
  mg_get_server_ports(context_, 1, &bound);
  url_ = std::string(tls ? "https://" : "http://") +
         HostAndPort(options.address, static_cast<unsigned>(bound.port)) + "/";
}

HttpServer::~HttpServer() {
  feed_.Close();  // the streams end their waits, so their threads can be joined
  // Waits for the worker threads, so no handler uses the members after this.
  mg_stop(context_);
  mg_exit_library();
}

int HttpServer::InitTls(void* ssl_context, void* server) {
  const HttpOptions& options = static_cast<HttpServer*>(server)->options_;
  // -1 makes the start fail. 1 says that the context is complete, so civetweb does not look for a
  // certificate setting itself.
  return UseTlsFiles(ssl_context, options.cert_file, options.key_file) ? -1 : 1;
}

int HttpServer::Handle(mg_connection* connection, void* server) {
  return static_cast<HttpServer*>(server)->Serve(connection);
}

// Returns the HTTP status; any value but 0 tells civetweb that the request was handled.
int HttpServer::Serve(mg_connection* connection) {
  const mg_request_info* request = mg_get_request_info(connection);
  const std::string method = request->request_method;
  // Decoded but not cleaned of dot segments: a path with any is no route.
  const std::string path = request->local_uri_raw != nullptr ? request->local_uri_raw : "";
  const bool head = method == "HEAD";
  Response response;
  // Checked before method and path, so a request without the right password gets 401 whatever it
  // asks for. An empty password in the options turns the login off.
  if (!options_.password.empty()) {
    const std::optional<std::string> given =
        BasicPassword(mg_get_header(connection, "Authorization"));
    if (!given || !SameSecret(*given, options_.password)) {
      response = TextResponse(401, "a login is needed");
      response.extra_headers = "WWW-Authenticate: Basic realm=\"devhost\", charset=\"UTF-8\"\r\n";
      Send(connection, response, head);
      return response.status;
    }
  }
  if (method != "GET" && !head) {
    response = TextResponse(405, "only GET and HEAD: nothing here changes anything");
    response.extra_headers = "Allow: GET, HEAD\r\n";
    Send(connection, response, false);
    return response.status;
  }
  // Branches off before a snapshot is taken, because a stream can last long and would keep an old
  // one in memory.
  if (path == "/api/events") {
    return Stream(connection, head);
  }
  // Holding the pointer keeps this snapshot alive while the answer is built, even if the board
  // moves on to a newer one.
  const std::shared_ptr<const Snapshot> snapshot = board_.Latest();
  if (path == "/") {
    response = PageResponse();
  } else if (path == "/api/devices") {
    response = JsonResponse(DevicesJson(*snapshot));
  } else if (path == "/api/trend") {
    response = JsonResponse(TrendJson(*snapshot));
  } else if (path == "/metrics") {
    response.type = "text/plain; version=0.0.4; charset=utf-8";
    response.body = MetricsText(*snapshot);
  } else if (const std::optional<unsigned> id = DeviceId(path)) {
    // A well-formed but unknown id ends here as "no such device"; "/api/devices/abc" gives no id
    // and falls through to "not found".
    const std::optional<std::string> device = DeviceJson(*snapshot, *id);
    response = device ? JsonResponse(*device) : TextResponse(404, "no such device");
  } else {
    response = TextResponse(404, "not found");
  }
  Send(connection, response, head);
  return response.status;
}

int HttpServer::Stream(mg_connection* connection, bool head) {
  // fetch_add returns the count before: with a limit of 4 the fifth stream sees 4, gives its place
  // back and gets 503. Each stream occupies one of the 8 threads, so at least 4 remain for other
  // requests.
  if (streams_.fetch_add(1) >= kStreams) {
    streams_.fetch_sub(1);
    const Response busy = TextResponse(503, "too many event streams");
    Send(connection, busy, head);
    return busy.status;
  }
  // Joins the feed before the headers go out, so events put in the meantime are already this
  // stream's.
  EventFeed::Listener listener(feed_);
  SendStreamHeaders(connection, "text/event-stream; charset=utf-8");
  // A HEAD request ends after the headers. "retry" asks the browser to wait 2 seconds before it
  // reconnects.
  bool open = !head && mg_printf(connection, "retry: 2000\n\n") > 0;
  std::vector<EventFeed::Entry> entries;
  while (open && listener.Next(std::chrono::seconds(15), entries)) {
    // After 15 seconds without events a comment line goes out, which clients ignore. It keeps the
    // connection in use and lets the write below notice a client that has left.
    std::string text = entries.empty() ? ": still here\n\n" : "";
    for (const EventFeed::Entry& entry : entries) {
      // A blank line ends each event, and a "data:" field ends at the line break, so the event's
      // JSON has to be a single line.
      text += "id: " + std::to_string(entry.seq) +
              "\ndata: " + services::EventJson(*entry.event, details_) + "\n\n";
    }
    open = mg_write(connection, text.data(), text.size()) > 0;
  }
  streams_.fetch_sub(1);
  return 200;
}

}  // namespace web
