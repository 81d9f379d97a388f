/*
 * Writes the config files and register images the gateway tests run on, finds and awaits loopback
 * ports, and checks publish events against those images. It all hangs on the slave number: it
 * alone decides an image, and DevicesConfig uses it as the device id too, so the check can rebuild
 * the expected image from an event's device.
 */
#include "gateway_support.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "devhost_harness.h"
#include "net/lookup.h"
#include "net/tcp_socket.h"
#include "temp_dir.h"

RegisterValues SlaveImage(int slave) {
  RegisterValues image = PatternImage();
  for (auto& [reg, value] : image) {
    // The factor repeats the slave's digit: for slave 2, 0x0102 becomes 0x0102 ^ 0x2222 = 0x2320.
    // Different slaves thus differ in every register, and a mixed-up reply shows.
    value = static_cast<std::uint16_t>(value ^ (slave * 0x1111));
  }
  return image;
}

std::string SlavesConfig(const std::vector<int>& slaves, const std::string& extra) {
  std::string entries;
  for (const int slave : slaves) {
    // The extra text lands right behind the closing quote of the path, so it has to bring its own
    // leading comma.
    entries += std::string(entries.empty() ? "" : ",") + R"({"slave": )" + std::to_string(slave) +
               R"(, "registers": ")" + WriteTempFile("image.json", ImageJson(SlaveImage(slave))) +
               "\"" + extra + "}";
  }
  return WriteTempFile("slaves.json", R"({"slaves": [)" + entries + "]}");
}

std::string DevicesConfig(const std::string& link, const std::vector<int>& slaves) {
  std::string devices;
  for (const int slave : slaves) {
    devices += std::string(devices.empty() ? "" : ",") + R"({"port": ")" + link +
               R"(", "slave": )" + std::to_string(slave) + R"(, "device-id": )" +
               std::to_string(slave) + "}";
  }
  return WriteTempFile("devices.json", R"({"devices": [)" + devices + "]}");
}

void ExpectRecordsOfOwnSlave(const std::vector<Json::Value>& events) {
  for (const Json::Value& publish : EventsOf(events, "publish")) {
    const int device = publish["device"].asInt();
    const std::vector<unsigned char> record = RecordOf(publish);
    ASSERT_EQ(record.size(), 287U);
    // Bytes 4 to 279 are the 276 register bytes; the 4 before and the 7 after are not compared.
    ASSERT_EQ(std::vector<unsigned char>(record.begin() + 4, record.begin() + 280),
              ExpectedRegisterBytes(SlaveImage(device)))
        << "device " << device << " round " << publish["round"].asUInt64();
  }
}

int FreeLoopbackPort() {
  // Port 0 makes the kernel pick an unused port, which is then read back from the bound socket.
  const serial::FileDescriptor taken = net::Listen(net::Resolve("127.0.0.1", 0).front());
  const net::Address address = net::LocalAddress(taken.get());
  return ntohs(reinterpret_cast<const sockaddr_in*>(&address.storage)->sin_port);
}

bool WaitForListener(int port) {
  // Read from the kernel's table, not by connecting: a peer that serves one
  // client would take a probe for its client.
  char local[16];
  // Written as the kernel's table writes it: port 8080 becomes ":1F90".
  std::snprintf(local, sizeof local, ":%04X", static_cast<unsigned>(port));
  constexpr char kListening[] = "0A";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local_address, remote_address, state;
      fields >> slot >> local_address >> remote_address >> state;
      // Only the last five characters are compared, so a listener on whatever local address
      // counts.
      if (local_address.size() > 5 && local_address.substr(local_address.size() - 5) == local &&
          state == kListening) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}
