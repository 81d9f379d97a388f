#include "json_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "hex.h"
#include "utf8.h"
#include "wall_time.h"

namespace services {
namespace {

// The bytes written as they are: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> PlainBytes() {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte < 0x80; ++byte) {
    plain[static_cast<std::size_t>(byte)] = byte != '"' && byte != '\\';
  }
  return plain;
}
constexpr std::array<bool, 256> kPlain = PlainBytes();

// The longest escape: \u00xx.
constexpr std::size_t kMostPerByte = 6;

// The most a JSON string of the text takes, quotes included.
std::size_t MostQuoted(std::string_view text) { return 2 + kMostPerByte * text.size(); }

// Writes the escape of a quote, a backslash or a control character; returns its end.
char* Escaped(char* to, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  char letter = 0;
  switch (byte) {
    case '"':
    case '\\':
      letter = static_cast<char>(byte);
      break;
    case '\b':
      letter = 'b';
      break;
    case '\f':
      letter = 'f';
      break;
    case '\n':
      letter = 'n';
      break;
    case '\r':
      letter = 'r';
      break;
    case '\t':
      letter = 't';
      break;
    default:
      std::memcpy(to, "\\u00", 4);
      to[4] = kHex[byte >> 4];
      to[5] = kHex[byte & 0x0F];
      return to + 6;
  }
  to[0] = '\\';
  to[1] = letter;
  return to + 2;
}

// Whether none of the eight bytes is a control character, a quote, a
// backslash or part of a multi-byte sequence; in any byte order.
bool AllPlain(std::uint64_t eight) {
  constexpr std::uint64_t kOnes = 0x0101010101010101U;
  constexpr std::uint64_t kHighs = 0x8080808080808080U;
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (eight - 0x20 * kOnes) & ~eight & kHighs;
  return ((eight & kHighs) | below_space | has_zero(eight ^ ('"' * kOnes)) |
          has_zero(eight ^ ('\\' * kOnes))) == 0;
}

// Most of the text written here is ASCII and three-byte UTF-8 (CJK).
bool ThreeByteCharacter(const char* at, const char* end) {
  const auto lead = static_cast<unsigned char>(at[0]);
  const auto continues = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  return end - at >= 3 && lead >= 0xE1 && lead <= 0xEC && continues(at[1]) && continues(at[2]);
}

// Writes the JSON string of the text at to, which has MostQuoted(text)
// bytes of room; returns its end. Runs of plain ASCII go eight bytes at a
// time, runs of three-byte characters one character at a time.
char* WriteQuoted(char* to, std::string_view text) {
  *to++ = '"';
  const char* from = text.data();
  const char* const end = from + text.size();
  while (from != end) {
    std::uint64_t eight = 0;
    while (end - from >= 8 && (std::memcpy(&eight, from, 8), AllPlain(eight))) {
      to = std::copy_n(from, 8, to);
      from += 8;
    }
    while (from != end && kPlain[static_cast<unsigned char>(*from)]) {
      *to++ = *from++;
    }
    while (ThreeByteCharacter(from, end)) {
      to = std::copy_n(from, 3, to);
      from += 3;
    }
    if (from == end) {
      break;
    }
    const auto byte = static_cast<unsigned char>(*from);
    if (kPlain[byte]) {
      continue;
    }
    if (byte < 0x80) {
      to = Escaped(to, byte);
      ++from;
      continue;
    }
    const Utf8Sequence sequence = SequenceAt(text, static_cast<std::size_t>(from - text.data()));
    const std::string_view shown =
        sequence.well_formed ? std::string_view(from, sequence.length) : kReplacementCharacter;
    to = std::copy(shown.begin(), shown.end(), to);
    from += sequence.length;
  }
  *to++ = '"';
  return to;
}

// Room enough for any float's shortest text, and for any 64-bit integer.
constexpr std::size_t kMostNumber = 32;

char* WriteFloat(char* to, float value) {
  if (!std::isfinite(value)) {
    return std::copy_n("null", 4, to);
  }
  char* const start = to;
  to = std::to_chars(to, to + kMostNumber - 2, value).ptr;
  if (std::find_if(start, to, [](char c) { return c == '.' || c == 'e'; }) == to) {
    to = std::copy_n(".0", 2, to);  // keep it a real number for readers that tell them apart
  }
  return to;
}

}  // namespace

std::string JsonQuoted(std::string_view text) {
  std::string quoted(MostQuoted(text), '\0');
  quoted.resize(static_cast<std::size_t>(WriteQuoted(quoted.data(), text) - quoted.data()));
  return quoted;
}

std::string JsonNumber(float value) {
  std::string text(kMostNumber, '\0');
  text.resize(static_cast<std::size_t>(WriteFloat(text.data(), value) - text.data()));
  return text;
}

std::string JsonArray(const std::vector<std::string>& items) {
  std::string text = "[";
  for (const std::string& item : items) {
    if (text.size() > 1) {
      text += ',';
    }
    text += item;
  }
  return text + "]";
}

JsonObjectText& JsonObjectText::Add(std::string_view key, std::string_view value) {
  EndAt(WriteQuoted(Key(key, MostQuoted(value)), value));
  return *this;
}

JsonObjectText& JsonObjectText::Add(std::string_view key, bool value) {
  const std::string_view text = value ? "true" : "false";
  EndAt(std::copy(text.begin(), text.end(), Key(key, text.size())));
  return *this;
}

JsonObjectText& JsonObjectText::Add(std::string_view key, float value) {
  EndAt(WriteFloat(Key(key, kMostNumber), value));
  return *this;
}

JsonObjectText& JsonObjectText::Add(std::string_view key, long long value) {
  char* const to = Key(key, kMostNumber);
  EndAt(std::to_chars(to, to + kMostNumber, value).ptr);
  return *this;
}

JsonObjectText& JsonObjectText::Add(std::string_view key, unsigned long long value) {
  char* const to = Key(key, kMostNumber);
  EndAt(std::to_chars(to, to + kMostNumber, value).ptr);
  return *this;
}

JsonObjectText& JsonObjectText::Add(std::string_view key, const JsonObjectText& object) {
  char* to = Key(key, object.length_ + 1);
  to = std::copy_n(object.buffer_.data(), object.length_, to);
  *to++ = '}';
  EndAt(to);
  return *this;
}

JsonObjectText& JsonObjectText::Add(std::string_view key, WallTime time) {
  char* to = Key(key, kMostIsoLocalTime + 2);
  *to++ = '"';
  to = WriteIsoLocalTime(to, time);
  *to++ = '"';
  EndAt(to);
  return *this;
}

JsonObjectText& JsonObjectText::AddHex(std::string_view key,
                                       const std::vector<unsigned char>& bytes) {
  char* to = Key(key, 2 * bytes.size() + 2);
  *to++ = '"';
  to = WriteLowerHex(to, bytes.data(), bytes.size());
  *to++ = '"';
  EndAt(to);
  return *this;
}

JsonObjectText& JsonObjectText::AddRaw(std::string_view key, std::string_view json) {
  EndAt(std::copy(json.begin(), json.end(), Key(key, json.size())));
  return *this;
}

JsonObjectText& JsonObjectText::AddMembers(std::string_view members) {
  char* to = Room(1 + members.size());
  if (length_ > 1 && !members.empty()) {
    *to++ = ',';
  }
  EndAt(std::copy(members.begin(), members.end(), to));
  return *this;
}

std::string JsonObjectText::Text() const { return std::string(buffer_.data(), length_) + '}'; }

std::string_view JsonObjectText::Line() {
  char* to = Room(2);
  to[0] = '}';
  to[1] = '\n';
  EndAt(to + 2);
  return {buffer_.data(), length_};
}

char* JsonObjectText::Key(std::string_view key, std::size_t most) {
  char* to = Room(1 + MostQuoted(key) + 1 + most);
  if (length_ > 1) {
    *to++ = ',';
  }
  // Keys are short and nearly always plain ASCII: copied as they are checked.
  char* const text = to + 1;
  std::size_t plain = 0;
  while (plain < key.size() && kPlain[static_cast<unsigned char>(key[plain])]) {
    text[plain] = key[plain];
    ++plain;
  }
  if (plain == key.size()) {
    *to = '"';
    to = text + plain;
    *to++ = '"';
  } else {
    to = WriteQuoted(to, key);
  }
  *to++ = ':';
  return to;
}

void JsonObjectText::Grow(std::size_t most) {
  buffer_.resize(std::max(2 * buffer_.size(), length_ + most));
}

}  // namespace services
