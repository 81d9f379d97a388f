/*
 * Opens a fresh loopback connection for each request, writes the request text and collects the raw
 * answer until the peer closes or a deadline passes. Get builds its request text and hands it to
 * Exchange, which connects through Connect and splits what arrived into status, headers and body.
 * Tests that need an open stream or a slow sender use Connect directly and then own the
 * descriptor. Shell is separate and runs command-line tools.
 */
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>
#include <cctype>
#include <cstdio>

std::string HttpAnswer::Header(const std::string& name) const {
  std::size_t at = 0;
  // Each match is tried just after a CRLF, so the status line is never taken for a header.
  while ((at = headers.find("\r\n", at)) != std::string::npos) {
    at += 2;
    if (strncasecmp(headers.c_str() + at, (name + ":").c_str(), name.size() + 1) == 0) {
      std::size_t from = at + name.size() + 1;
      while (from < headers.size() && headers[from] == ' ') {
        ++from;
      }
      return headers.substr(from, headers.find("\r\n", from) - from);
    }
  }
  return "";
}

int Connect(unsigned port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

HttpAnswer Exchange(unsigned port, const std::string& request, std::chrono::milliseconds wait) {
  HttpAnswer answer;
  const int fd = Connect(port);
  if (fd < 0) {
    return answer;
  }
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string text;
  // One deadline covers the whole exchange, so a server that trickles bytes cannot extend it.
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    char buffer[8192];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  const std::size_t end = text.find("\r\n\r\n");
  if (text.rfind("HTTP/1.", 0) == 0 && end != std::string::npos) {
    // The code starts at offset 9, the length of "HTTP/1.1 ", and atoi stops at the space after
    // it.
    answer.status = std::atoi(text.c_str() + 9);
    // Keeping the last header's CRLF lets Header find the end of that value too.
    answer.headers = text.substr(0, end + 2);
    answer.body = text.substr(end + 4);
  }
  return answer;
}

HttpAnswer Get(unsigned port, const std::string& path, const std::string& headers) {
  // The closing CRLF is the blank line, so each extra header must bring its own CRLF.
  return Exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                            headers + "\r\n");
}

std::string Shell(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return out;
  }
  char buffer[4096];
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    out.append(buffer, got);
  }
  const int exit = pclose(pipe);
  if (status != nullptr) {
    *status = WIFEXITED(exit) ? WEXITSTATUS(exit) : -1;
  }
  return out;
}
