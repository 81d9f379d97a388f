#pragma once

#include <chrono>
#include <string>

// A plain HTTP/1.1 client over a loopback socket, for tests of the server.
struct HttpAnswer {
  int status = 0;  // 0: the connection closed without a status line
  std::string headers;
  std::string body;
  // The value of a header, or empty.
  std::string Header(const std::string& name) const;
};

// Sends the request text as it is and reads until the server closes or
// `wait` has passed.
HttpAnswer Exchange(unsigned port, const std::string& request,
                    std::chrono::milliseconds wait = std::chrono::seconds(5));

// A GET with "Connection: close" and any further header lines.
HttpAnswer Get(unsigned port, const std::string& path, const std::string& headers = "");

// A connected socket to the port; -1 when it cannot connect.
int Connect(unsigned port);

// What a shell command printed on standard output, and its exit status.
std::string Shell(const std::string& command, int* status = nullptr);
