// LoadFromCache over any bytes and any claimed length. Only a whole record is
// taken: then the record is those bytes with a fresh time stamp; any other
// length leaves the record and the device untouched.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "counting_services.h"
#include "fuzz_check.h"
#include "igntc.h"
#include "quiet_stdout.h"
#include "record_bytes.h"
#include "runtime/device_services.h"

namespace {

constexpr std::size_t kStampOffset = offsetof(Igntc_Data_t, time_stamp);

void Load(IGNTC& device, const std::vector<unsigned char>& bytes, int length) {
  const RecordBytes before = BytesOf(device.data);
  const bool was_ready = device.data_ready;
  const bool taken = device.LoadFromCache(bytes.data(), length);
  const RecordBytes after = BytesOf(device.data);
  if (length != static_cast<int>(sizeof(Igntc_Data_t))) {
    FUZZ_CHECK(!taken);
    FUZZ_CHECK(after == before);
    FUZZ_CHECK(device.data_ready == was_ready);
    return;
  }
  FUZZ_CHECK(taken);
  FUZZ_CHECK(device.data_ready);
  FUZZ_CHECK(std::memcmp(after.data(), bytes.data(), kStampOffset) == 0);
  const ttime stamp = get_ttime(device.last_update);
  FUZZ_CHECK(std::memcmp(after.data() + kStampOffset, &stamp, sizeof stamp) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStdout();
  return 0;
}

// Input: a 4-byte claimed length, then the bytes. The bytes are offered with
// their own length and with the claimed one, as far as that stays inside them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader input(data, size);
  const auto high = static_cast<std::uint32_t>(input.Word()) << 16U;
  const auto claimed = static_cast<int>(high | input.Word());
  std::size_t length = input.Remaining();
  const std::uint8_t* start = input.Take(length);
  // A copy of exactly the input's size, so a read past it is caught.
  const std::vector<unsigned char> bytes(start, start + length);

  CountingServices host;
  IGNTC device;
  const ServicesAttachment attachment = AttachServices(device, host);
  Load(device, bytes, static_cast<int>(bytes.size()));
  if (claimed != static_cast<int>(sizeof(Igntc_Data_t)) || bytes.size() >= sizeof(Igntc_Data_t)) {
    Load(device, bytes, claimed);
  }
  return 0;
}
