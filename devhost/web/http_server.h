#pragma once

#include <atomic>
#include <string>

#include "event_feed.h"
#include "http_options.h"
#include "services/json_lines_sink.h"
#include "snapshot_board.h"

struct mg_connection;
struct mg_context;

namespace web {

// The status page, the API and the metrics over civetweb. Its threads read
// the snapshot board and the event feed only, never the devices, and answer
// only GET and HEAD: nothing served changes anything.
class HttpServer {
 public:
  // Limits against many or slow clients.
  static constexpr int kThreads = 8;               // connections served at once
  static constexpr int kStreams = 4;               // of them event streams at most
  static constexpr int kRequestTimeoutMs = 10000;  // to send a request or take an answer
  static constexpr int kMaxRequestBytes = 8192;    // request line and headers

  // Listens at once; throws std::runtime_error when it cannot (the port is
  // taken, the certificate or key does not load). board and feed belong to
  // the caller and outlive the server; details, read from the server's
  // threads, give the streamed events what --events writes beside them.
  HttpServer(const HttpOptions& options, SnapshotBoard& board, EventFeed& feed,
             services::EventDetails details = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // The page's address, with the port bound: "http://127.0.0.1:8080/".
  const std::string& Url() const { return url_; }

 private:
  static int Handle(mg_connection* connection, void* server);
  static int InitTls(void* ssl_context, void* server);
  int Serve(mg_connection* connection);
  int Stream(mg_connection* connection, bool head);

  HttpOptions options_;
  SnapshotBoard& board_;
  EventFeed& feed_;
  services::EventDetails details_;
  std::atomic<int> streams_{0};
  std::string url_;
  mg_context* context_ = nullptr;
};

}  // namespace web
