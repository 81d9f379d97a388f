/*
 * Writes the server's answers to a civetweb connection. Send gives a complete Response with its
 * length, SendStreamHeaders only opens an answer whose body the caller writes afterwards; both
 * take the shared headers from CommonHeaders.
 */
#include "http_response.h"

#include <civetweb.h>

namespace web {
namespace {

// The extra policy joins the same header line after "; ", so it must have no leading semicolon and
// no line break.
std::string CommonHeaders(const std::string& policy) {
  return "Cache-Control: no-store\r\n"
         "X-Content-Type-Options: nosniff\r\n"
         "X-Frame-Options: DENY\r\n"
         "Referrer-Policy: no-referrer\r\n"
         "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'; base-uri 'none'; "
         "form-action 'none'" +
         (policy.empty() ? "" : "; " + policy) + "\r\n";
}

}  // namespace

Response TextResponse(int status, const std::string& text) {
  Response response;
  response.status = status;
  response.body = text + "\n";
  return response;
}

void Send(mg_connection* connection, const Response& response, bool head) {
  mg_response_header_start(connection, response.status);
  // The length is the body's even for a HEAD request, which gets the headers a GET would.
  const std::string lines = "Content-Type: " + response.type +
                            "\r\nContent-Length: " + std::to_string(response.body.size()) + "\r\n" +
                            CommonHeaders(response.policy) + response.extra_headers;
  mg_response_header_add_lines(connection, lines.c_str());
  mg_response_header_send(connection);
  if (!head) {
    mg_write(connection, response.body.data(), response.body.size());
  }
}

// No Content-Length here, since the length of a stream is not known when it starts.
void SendStreamHeaders(mg_connection* connection, const std::string& type) {
  mg_response_header_start(connection, 200);
  const std::string lines = "Content-Type: " + type + "\r\n" + CommonHeaders("");
  mg_response_header_add_lines(connection, lines.c_str());
  mg_response_header_send(connection);
}

}  // namespace web
