// InitSetting over any JSON document. The settings reader may let jsoncpp's
// own exceptions out (a value of the wrong type); nothing else may escape, and
// whatever happens the record keeps only the device id.
#include <json/reader.h>
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "counting_services.h"
#include "fuzz_check.h"
#include "igntc.h"
#include "quiet_stdout.h"
#include "record_bytes.h"
#include "runtime/device_services.h"

namespace {

constexpr unsigned kDeviceId = 77;

bool Parse(const std::uint8_t* data, std::size_t size, Json::Value& settings) {
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const auto* text = reinterpret_cast<const char*>(data);
  return reader->parse(text, text + size, &settings, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Json::Value settings;
  if (!Parse(data, size, settings)) {
    return 0;
  }
  CountingServices host;
  IGNTC device;
  const ServicesAttachment attachment = AttachServices(device, host);
  device.InitV(nullptr, kDeviceId, Json::Value());
  try {
    FUZZ_CHECK(device.InitSetting(settings) == 0);
  } catch (const Json::Exception&) {
    // A setting of a type the reader cannot convert; allowed by design.
  }
  RecordBytes expected = {};
  expected[0] = kDeviceId;
  FUZZ_CHECK(BytesOf(device.data) == expected);
  return 0;
}
