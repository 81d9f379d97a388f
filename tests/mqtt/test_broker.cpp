/*
 * Runs a real mosquitto as a child process on a free loopback port and waits until it accepts
 * connections. The constructor picks the port, writes the configuration and calls Start. The port
 * and the directory outlive Stop, so a later Start brings back the same address and the saved
 * persistence.
 */
#include "test_broker.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  // Binding to port 0 lets the kernel choose a free port; getsockname then reads back which one.
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  close(fd);
  EXPECT_TRUE(bound) << "no free port";
  return ntohs(address.sin_port);
}

bool WaitForListener(int port) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    // Each attempt takes a new socket, as one whose connect failed cannot portably be used again.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    const bool up = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (up) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TestBroker::TestBroker(const std::string& listener_lines, const std::string& more)
    : port_(FreePort()) {
  std::ofstream config(dir_.File("mosquitto.conf"));
  config << "persistence true\n"
         << "persistence_location " << dir_.path() << "/\n"
         << "log_dest file " << dir_.File("broker.log") << "\n"
         << "per_listener_settings true\n"
         << "listener " << port_ << " 127.0.0.1\n"
         << listener_lines << more;
  // Closing flushes the text to the file before mosquitto reads it.
  config.close();
  Start();
}

TestBroker::~TestBroker() { Stop(); }

void TestBroker::Start() {
  broker_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"mosquitto", "-c", dir_.File("mosquitto.conf")});
  ASSERT_TRUE(WaitForListener(port_)) << "mosquitto did not listen on " << port_;
}

void TestBroker::Stop() {
  if (broker_) {
    broker_->Finish(SIGTERM, std::chrono::seconds(10));
    // With broker_ empty a second Stop does nothing, such as the destructor's after a test's own.
    broker_.reset();
  }
}
