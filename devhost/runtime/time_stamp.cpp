/*
 * Packs a Boost time into the first seven bytes of a ttime: year, month, day, hour, minute,
 * second, without fractions.
 */
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "host_types.h"

ttime get_ttime(boost::posix_time::ptime t) {
  ttime stamp{};
  // The not-a-time and infinite values have no calendar fields, so they give all zeros.
  if (t.is_special()) {
    return stamp;
  }
  const boost::gregorian::date day = t.date();
  const boost::posix_time::time_duration clock = t.time_of_day();
  const auto year = static_cast<unsigned>(day.year());
  // Low byte first: 2024 is 0x07E8, so 0xE8 goes here and 0x07 next.
  stamp.bytes[0] = static_cast<unsigned char>(year & 0xFFU);
  stamp.bytes[1] = static_cast<unsigned char>(year >> 8U);
  stamp.bytes[2] = static_cast<unsigned char>(day.month().as_number());
  stamp.bytes[3] = static_cast<unsigned char>(day.day());
  stamp.bytes[4] = static_cast<unsigned char>(clock.hours());
  stamp.bytes[5] = static_cast<unsigned char>(clock.minutes());
  stamp.bytes[6] = static_cast<unsigned char>(clock.seconds());
  return stamp;
}
