/*
 * Decodes typed values and time stamps from the raw bytes of one record. The overloads that take a
 * name look the field up and pass it to those that take a RecordField, where Value builds on
 * Stored and TimeText on WriteTimeText. The reads rely on the size check in the constructor, so
 * the record must not shrink while a decoder refers to it.
 */
#include "record_decoder.h"

#include <cstring>

namespace profile {
namespace {

// Copies the bytes because a field may start at an address not aligned for Number. They are taken
// in the host's own byte order.
template <typename Number>
Number Read(const unsigned char* at) {
  Number number;
  std::memcpy(&number, at, sizeof number);
  return number;
}

// The number in at least width digits, zeros in front: printf's "%0*u".
char* Padded(char* to, unsigned number, int width) {
  char digits[10];
  int count = 0;
  // Digits come out lowest first, and the do loop gives 0 its one digit. At width 2, 7 becomes
  // "07"; a longer number is never cut.
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  for (; width > count; --width) {
    *to++ = '0';
  }
  while (count > 0) {
    *to++ = digits[--count];
  }
  return to;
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
  const unsigned char* at = record_.data() + field.offset;
  // Widening keeps the sign: the bytes FF FF give 65535 as kUnsigned16 and -1 as kSigned16.
  switch (field.type) {
    case FieldType::kUnsigned16:
      return Read<std::uint16_t>(at + 2 * index);
    case FieldType::kSigned16:
      return Read<std::int16_t>(at + 2 * index);
    case FieldType::kUnsigned32:
      return Read<std::uint32_t>(at + 4 * index);
    case FieldType::kTimeStamp:
      break;
  }
  throw ProfileError("field " + name + " is a time stamp, not a number");
}

double RecordDecoder::Value(const RecordField& field, std::size_t index) const {
  return static_cast<double>(Stored(field, index)) * field.scale;
}

std::string RecordDecoder::TimeText(const RecordField& field) const {
  // At most 25 characters are written: 5 for the year, 5 separators and 3 for each of 5 bytes. No
  // terminating zero is added, so the returned end sets the length.
  char text[kMostTimeText];
  return std::string(text, WriteTimeText(field, text));
}

char* RecordDecoder::WriteTimeText(const RecordField& field, char* to) const {
  if (field.type != FieldType::kTimeStamp) {
    throw ProfileError("field " + field.name + " is a number, not a time stamp");
  }
  // Year (2 bytes), month, day, hour, minute, second.
  const unsigned char* at = record_.data() + field.offset;
  to = Padded(to, Read<std::uint16_t>(at), 4);
  // Separator i stands before byte 2 + i, so the space comes before the hour.
  const char separators[] = "-- ::";
  for (std::size_t i = 0; i < 5; ++i) {
    *to++ = separators[i];
    to = Padded(to, at[2 + i], 2);
  }
  return to;
}

}  // namespace profile
