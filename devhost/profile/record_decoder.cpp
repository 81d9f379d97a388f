#include "record_decoder.h"

#include <cstdio>
#include <cstring>

namespace profile {
namespace {

template <typename Number>
Number Read(const unsigned char* at) {
  Number number;
  std::memcpy(&number, at, sizeof number);
  return number;
}

}  // namespace

RecordDecoder::RecordDecoder(const DeviceProfile& profile, const std::vector<unsigned char>& record)
    : profile_(profile), record_(record) {
  if (record.size() != profile.record_size) {
    throw ProfileError("a record of " + std::to_string(record.size()) + " bytes is no " +
                       profile.device_type + " record (" + std::to_string(profile.record_size) +
                       " bytes)");
  }
}

const RecordField& RecordDecoder::Field(const std::string& name) const {
  const RecordField* field = profile_.Field(name);
  if (field == nullptr) {
    throw ProfileError("the " + profile_.device_type + " record has no field " + name);
  }
  return *field;
}

std::int64_t RecordDecoder::Stored(const std::string& name, std::size_t index) const {
  return Stored(Field(name), index);
}

double RecordDecoder::Value(const std::string& name, std::size_t index) const {
  return Value(Field(name), index);
}

std::string RecordDecoder::TimeText(const std::string& name) const { return TimeText(Field(name)); }

std::int64_t RecordDecoder::Stored(const RecordField& field, std::size_t index) const {
  const std::string& name = field.name;
  if (index >= field.count) {
    throw ProfileError("field " + name + " has " + std::to_string(field.count) + " elements, not " +
                       std::to_string(index + 1));
  }
  // The profile was checked to lie inside the record.
  const unsigned char* at = record_.data() + field.offset + index * ElementSize(field.type);
  switch (field.type) {
    case FieldType::kUnsigned16:
      return Read<std::uint16_t>(at);
    case FieldType::kSigned16:
      return Read<std::int16_t>(at);
    case FieldType::kUnsigned32:
      return Read<std::uint32_t>(at);
    case FieldType::kTimeStamp:
      break;
  }
  throw ProfileError("field " + name + " is a time stamp, not a number");
}

double RecordDecoder::Value(const RecordField& field, std::size_t index) const {
  return static_cast<double>(Stored(field, index)) * field.scale;
}

std::string RecordDecoder::TimeText(const RecordField& field) const {
  if (field.type != FieldType::kTimeStamp) {
    throw ProfileError("field " + field.name + " is a number, not a time stamp");
  }
  // Year (2 bytes), month, day, hour, minute, second.
  const unsigned char* at = record_.data() + field.offset;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", Read<std::uint16_t>(at), at[2],
                at[3], at[4], at[5], at[6]);
  return text;
}

}  // namespace profile
