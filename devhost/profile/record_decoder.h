#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device_profile.h"

namespace profile {

// Reads the fields of one record (the bytes a device published or the host
// stored) as its profile describes them. Holds both by reference.
class RecordDecoder {
 public:
  // Throws ProfileError when the record is not the profile's size.
  RecordDecoder(const DeviceProfile& profile, const std::vector<unsigned char>& record);

  // Element `index` of the field as stored, sign-extended for a signed field.
  // Throws ProfileError for a name the record does not have, an index past
  // the field or a time stamp.
  std::int64_t Stored(const std::string& field, std::size_t index = 0) const;
  // The same times the field's scale, in the field's unit.
  double Value(const std::string& field, std::size_t index = 0) const;
  // A time stamp field as local time, "2026-12-18 14:00:05".
  std::string TimeText(const std::string& field) const;

  // The same for a field of the profile, found once by a caller that reads
  // many records.
  std::int64_t Stored(const RecordField& field, std::size_t index = 0) const;
  double Value(const RecordField& field, std::size_t index = 0) const;
  std::string TimeText(const RecordField& field) const;
  // TimeText at to, which has kMostTimeText bytes of room; returns its end.
  static constexpr std::size_t kMostTimeText = 32;
  char* WriteTimeText(const RecordField& field, char* to) const;

 private:
  const RecordField& Field(const std::string& name) const;

  const DeviceProfile& profile_;
  const std::vector<unsigned char>& record_;
};

}  // namespace profile
