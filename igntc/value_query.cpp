#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "analog_values.h"
#include "igntc.h"
#include "record_word.h"

namespace {

// Data older than this many whole seconds are refused.
constexpr std::int64_t kMaxAgeSeconds = 60;

float ReadField(const Igntc_Data_t& record, const AnalogValue& value) {
  const std::uint16_t bits = RecordWord(record, value.record_offset);
  if (value.is_signed) {
    return static_cast<float>(static_cast<std::int16_t>(bits));
  }
  return static_cast<float>(bits);
}

}  // namespace

float IGNTC::Get_Value(unsigned /*index*/, const std::string& name) const {
  if (!data_ready) {
    throw std::out_of_range("数据未就绪");
  }
  const boost::posix_time::ptime now = boost::posix_time::second_clock::local_time();
  const std::int64_t age = (now - last_update).total_seconds();
  // Counted in whole seconds like the wall age, so it refuses only what a
  // correct wall clock refuses too.
  const std::int64_t monotonic_age =
      std::chrono::duration_cast<std::chrono::seconds>(monotonic_now() - monotonic_update).count();
  // A negative wall age passes (the clock was set back); the monotonic age still
  // refuses a device that has gone silent since.
  if (age > kMaxAgeSeconds || monotonic_age > kMaxAgeSeconds) {
    throw std::out_of_range("数据已超时");
  }
  for (const AnalogValue& value : kAnalogValues) {
    if (name == value.name) {
      return ReadField(data, value);
    }
  }
  throw std::out_of_range("不支持变量");
}
