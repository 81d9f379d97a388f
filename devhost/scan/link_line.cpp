/*
 * Opens the TCP connection for a scan and sends the scan's bytes over it. ConnectLink waits for
 * the connection, a stop signal or the timeout, whichever comes first.
 */
#include "link_line.h"

#include <poll.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "net/link_url.h"
#include "net/tcp_socket.h"

namespace scan {

serial::FileDescriptor ConnectLink(const std::string& url, std::chrono::milliseconds timeout,
                                   int stop_fd) {
  const net::LinkUrl link = net::ParseLinkUrl(url);
  try {
    bool connected = false;
    serial::FileDescriptor socket =
        net::StartConnect(net::Resolve(link.host, link.port).front(), connected);
    if (!connected) {
      pollfd entries[] = {{socket.get(), POLLOUT, 0}, {stop_fd, POLLIN, 0}};
      const int ready = poll(entries, 2, static_cast<int>(timeout.count()));
      if (ready < 0) {
        throw std::system_error(errno, std::generic_category(), "poll");
      }
      // Tested before the socket, so a stop wins even if the connection completes at the same
      // moment.
      if (entries[1].revents != 0) {
        throw std::runtime_error("stopped while connecting");
      }
      if (ready == 0) {
        throw std::runtime_error("no connection within " + std::to_string(timeout.count()) + " ms");
      }
      // POLLOUT also comes when a connection attempt fails, so readiness alone does not mean
      // connected.
      net::FinishConnect(socket.get());
    }
    return socket;
  } catch (const std::runtime_error& error) {
    // std::system_error is a runtime_error too, so a failed poll also gets the url in front.
    throw std::runtime_error(url + ": " + error.what());
  }
}

void LinkLine::Write(const std::uint8_t* data, std::size_t length) { net::Send(fd_, data, length); }

}  // namespace scan
