#include "gateway_support.h"

#include <gtest/gtest.h>

#include "devhost_harness.h"
#include "temp_dir.h"

RegisterValues SlaveImage(int slave) {
  RegisterValues image = PatternImage();
  for (auto& [reg, value] : image) {
    value = static_cast<std::uint16_t>(value ^ (slave * 0x1111));
  }
  return image;
}

std::string SlavesConfig(const std::vector<int>& slaves, const std::string& extra) {
  std::string entries;
  for (const int slave : slaves) {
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
    ASSERT_EQ(std::vector<unsigned char>(record.begin() + 4, record.begin() + 280),
              ExpectedRegisterBytes(SlaveImage(device)))
        << "device " << device << " round " << publish["round"].asUInt64();
  }
}
