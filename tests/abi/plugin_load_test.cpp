// Loads the built plug-in as the host does: dlopen, get_providers, create.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <json/value.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "igntc_data.h"
#include "provider.h"
#include "recording_services.h"
#include "sp_modbus.h"
#include "stdout_capture.h"

namespace {

// Loads the plug-in anew for each test. Providers and devices run code inside the library, so
// tests hold them in locals, which are gone before TearDown calls dlclose.
class LoadedPlugin : public ::testing::Test {
 protected:
  // RTLD_NOW: every host operation and every jsoncpp call the plug-in makes
  // must resolve in this process, which carries the host runtime and jsoncpp.
  void SetUp() override {
    handle_ = dlopen(IGNTC_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    get_providers_ = reinterpret_cast<GetProvidersFn>(dlsym(handle_, "get_providers"));
    ASSERT_NE(get_providers_, nullptr) << dlerror();
  }
  void TearDown() override {
    // gtest runs TearDown even after a fatal failure in SetUp, so the handle may still be null.
    if (handle_ != nullptr) {
      dlclose(handle_);
    }
  }

  // The plug-in's one serial-device provider.
  std::shared_ptr<SMDSPDeviceProvider> DeviceProvider() {
    // ASSERT_EQ works only in functions returning void, so a wrong count is recorded with
    // EXPECT_EQ and the test goes on. An empty list or a provider of another type gives null,
    // which the tests assert against.
    const ProviderList providers = get_providers_();
    EXPECT_EQ(providers.size(), 1U);
    return providers.empty() ? nullptr
                             : std::dynamic_pointer_cast<SMDSPDeviceProvider>(providers[0]);
  }

  void* handle_ = nullptr;
  GetProvidersFn get_providers_ = nullptr;
};

TEST_F(LoadedPlugin, CreatesIgntcDevices) {
  const auto provider = DeviceProvider();
  ASSERT_NE(provider, nullptr);
  const std::unique_ptr<SMDSPDevice> device(provider->create());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->DeviceType(), "igntc");
  EXPECT_TRUE(device->IsSupportDevice("igntc"));
  // A longer name that merely starts with the device type must be refused.
  EXPECT_FALSE(device->IsSupportDevice("igntc2"));
}

// A record handed in through the host's view of the device comes back through
// the host runtime's publish and history operations.
TEST_F(LoadedPlugin, CachedRecordIsPublishedThroughTheHost) {
  const auto provider = DeviceProvider();
  ASSERT_NE(provider, nullptr);
  // Locals are destroyed in reverse order: the attachment first, then the device, then these
  // services, which therefore outlive the device.
  RecordingServices host;
  const std::unique_ptr<VDeviceInterface> device(provider->create());
  ASSERT_NE(device, nullptr);
  const ServicesAttachment attachment = AttachServices(dynamic_cast<SMDVDevice&>(*device), host);

  std::string record(sizeof(Igntc_Data_t), '\0');
  for (std::size_t i = 0; i < record.size(); ++i) {
    // The bytes run 1, 8, 15 and so on, repeating only after 256, so a shifted or swapped byte
    // shows up.
    record[i] = static_cast<char>(i * 7 + 1);
  }
  // One byte short of a record: it must be refused before any host operation is called.
  EXPECT_FALSE(device->LoadFromCache(record.substr(1)));
  EXPECT_TRUE(host.calls.empty());

  ASSERT_TRUE(device->LoadFromCache(record));
  const std::vector<HostCall> published = host.Calls("SendSP");
  ASSERT_EQ(published.size(), 1U);
  EXPECT_EQ(published[0].data_id, 5077);
  ASSERT_EQ(published[0].bytes.size(), record.size());
  const std::size_t stamp = offsetof(Igntc_Data_t, time_stamp);
  // Only the bytes ahead of time_stamp are compared with the input. The cast matters where char is
  // signed: byte 19 is 134, which would otherwise read as -122 and differ from the unsigned byte
  // received.
  EXPECT_TRUE(std::equal(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(stamp),
                         published[0].bytes.begin(), [](char sent, unsigned char got) {
                           return static_cast<unsigned char>(sent) == got;
                         }));
  const std::vector<HostCall> stored = host.Calls("SaveDeviceHistory");
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0].bytes, published[0].bytes);
}

// Settings and a whole polling round, as the host drives them: the plug-in's
// jsoncpp calls and host operations all land in this process.
TEST_F(LoadedPlugin, ReadsSettingsAndCompletesARound) {
  const auto provider = DeviceProvider();
  ASSERT_NE(provider, nullptr);
  RecordingServices host;
  const std::unique_ptr<SMDSPDevice> created(provider->create());
  ASSERT_NE(created, nullptr);
  auto& device = dynamic_cast<SPModbus&>(*created);
  const ServicesAttachment attachment = AttachServices(device, host);

  device.Init(std::weak_ptr<SMDController>(), 31, Json::Value());
  Json::Value settings;
  settings["appSetting"]["b_mode"] = "3";
  settings["thresholdSetting"]["igntc_0"]["ID"] = "7";
  // Starts at 1, the value that means the round wants more data, so that the loop is entered.
  int result = 1;
  std::size_t answered = 0;
  const std::string output = StdoutOf([&] {
    device.InitSetting(settings);
    EXPECT_EQ(device.RefreshStatus(), 1);
    // Each turn answers the oldest read not yet answered. The second condition ends the loop when
    // the device asks for nothing new, so a stalled round fails the checks below instead of
    // hanging.
    while (result == 1 && answered < host.Calls("ReadRegisters").size()) {
      const HostCall read = host.Calls("ReadRegisters")[answered++];
      for (int i = 0; i < read.count; ++i) {
        // Every register holds its own address, so a decoded field tells where it was read: the
        // checks below expect battery_voltage from register 12 and alarm5[3] from register 6250.
        device.reg_buf[i] = static_cast<std::uint16_t>(read.start + i);
      }
      result = device.process_payload(SPModbus::tab_holding_registers,
                                      static_cast<unsigned>(read.count));
    }
  });

  EXPECT_EQ(output,
            "InitSetting 31 b_mode_:3\n"
            "here 1\nhere 2\nhere igntc_0\n"
            "31 NMAlarmID is missing\n31 SignalNumber is missing\n"
            "mobile:igntc_0:;7;; level:0 value:0\n"
            "rvSize is 0\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(answered, 9U);
  EXPECT_EQ(host.init_setting_calls, 1);
  // Boolean and analog checks together make one full threshold pass; a second pass in the same
  // round would double the count.
  EXPECT_EQ(host.Calls("CheckThresholdBool").size() + host.Calls("CheckThreshold").size(), 345U);
  const std::vector<HostCall> published = host.Calls("SendSP");
  ASSERT_EQ(published.size(), 1U);
  ASSERT_EQ(published[0].bytes.size(), sizeof(Igntc_Data_t));
  Igntc_Data_t record;
  std::memcpy(&record, published[0].bytes.data(), sizeof record);
  EXPECT_EQ(std::uint32_t{record.data_id}, 31U);
  EXPECT_EQ(std::uint16_t{record.battery_voltage}, 12);
  EXPECT_EQ(std::uint16_t{record.alarm5[3]}, 6250);
}

}  // namespace
