#pragma once

#include <string>

struct mg_connection;

namespace web {

// One answer of the server, sent with the headers every answer carries: no
// caching, no sniffing, no framing, no referrer, and a content security
// policy that allows nothing else than `policy` adds.
struct Response {
  int status = 200;
  std::string type = "text/plain; charset=utf-8";
  std::string body;
  std::string policy;         // CSP directives beyond "default-src 'none'"
  std::string extra_headers;  // whole lines, each ending "\r\n"
};

Response TextResponse(int status, const std::string& text);

// head: the headers alone, as for a HEAD request.
void Send(mg_connection* connection, const Response& response, bool head);

// The headers of a stream whose body follows as it comes.
void SendStreamHeaders(mg_connection* connection, const std::string& type);

}  // namespace web
