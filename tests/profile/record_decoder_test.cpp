/*
 * Turns raw record bytes into numbers, time text, column names and summary lines as a JSON profile
 * lays them down, and checks each result. The fixture parses the profile and holds one record of
 * zeros; a test writes bytes at the profile's offsets and only then builds a decoder or calls
 * Summarize. Wrong names, indexes, types and sizes must end in a ProfileError.
 */
#include "profile/record_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "profile/profile_reader.h"
#include "profile/record_columns.h"
#include "profile/record_summary.h"
#include "pump_profile.h"

namespace {

class RecordDecoderTest : public testing::Test {
 protected:
  // Copies the number's own bytes, so its type sets how many are overwritten. A bare int literal
  // at offset 4 would write four bytes where int has that size and spill into flow at 6, hence the
  // explicit types. Nothing checks the bounds: offset plus size must stay within 21.
  template <typename Number>
  void Put(std::size_t offset, Number number) {
    std::memcpy(record_.data() + offset, &number, sizeof number);
  }

  profile::DeviceProfile pump_ = profile::ParseProfile(kPumpProfile);
  // The length must equal the profile's record_size: stamp starts at 14 and takes 7 bytes, ending
  // at 21. Parentheses matter, since {21, 0} would make a vector of two elements.
  std::vector<unsigned char> record_ = std::vector<unsigned char>(21, 0);
};

TEST_F(RecordDecoderTest, ReadsEachTypeAtItsOffset) {
  Put<std::uint32_t>(0, 0xFEDCBA98u);
  Put<std::uint16_t>(4, 0xFFFF);
  Put<std::int16_t>(6, -123);
  Put<std::uint16_t>(8, 17);
  Put<std::uint16_t>(10, 0x8001);
  const profile::RecordDecoder decoder(pump_, record_);

  const struct {
    const char* field;
    std::size_t index;
    std::int64_t stored;
    double value;
  } cases[] = {
      {"id", 0, 0xFEDCBA98, 4275878552.0},  // unsigned 32-bit, no sign
      {"state", 0, 65535, 65535.0},         // unsigned 16-bit, no sign
      {"flow", 0, -123, -12.3},             // signed and scaled
      {"words", 0, 17, 17.0},
      {"words", 1, 0x8001, 32769.0},  // the second element, two bytes on
  };
  for (const auto& c : cases) {
    // Stored gives the integer as it lies in the record and Value applies the scale: -123 * 0.1 is
    // -12.3 up to rounding, which EXPECT_DOUBLE_EQ tolerates.
    EXPECT_EQ(decoder.Stored(c.field, c.index), c.stored) << c.field << "[" << c.index << "]";
    EXPECT_DOUBLE_EQ(decoder.Value(c.field, c.index), c.value) << c.field << "[" << c.index << "]";
  }
}

TEST_F(RecordDecoderTest, RefusesWhatTheRecordDoesNotHold) {
  const profile::RecordDecoder decoder(pump_, record_);
  EXPECT_THROW(decoder.Stored("flux"), profile::ProfileError);
  EXPECT_THROW(decoder.Value("words", 2), profile::ProfileError);
  EXPECT_THROW(decoder.Stored("state", 1), profile::ProfileError);
  // A time field has no numeric value, and a numeric field has no time text.
  EXPECT_THROW(decoder.Value("stamp"), profile::ProfileError);
  EXPECT_THROW(decoder.TimeText("flow"), profile::ProfileError);
}

// Any bytes read as printf's "%04u-%02u-%02u %02u:%02u:%02u" writes them:
// a year of one digit or of five, fields of three digits.
TEST_F(RecordDecoderTest, TimeStampReadsAsLocalTimeText) {
  const struct {
    unsigned char stamp[7];
    const char* text;
  } cases[] = {
      {{0xEA, 0x07, 1, 2, 3, 4, 59}, "2026-01-02 03:04:59"},
      {{0, 0, 0, 0, 0, 0, 0}, "0000-00-00 00:00:00"},
      {{7, 0, 10, 99, 100, 255, 9}, "0007-10-99 100:255:09"},
      {{0xFF, 0xFF, 12, 31, 23, 59, 60}, "65535-12-31 23:59:60"},
  };
  for (const auto& c : cases) {
    // The year takes two bytes, low byte first: 0xEA + 0x07 * 256 = 2026. The other five fields
    // take one byte each.
    std::memcpy(record_.data() + 14, c.stamp, sizeof c.stamp);
    EXPECT_EQ(profile::RecordDecoder(pump_, record_).TimeText("stamp"), c.text);
  }
}

TEST_F(RecordDecoderTest, ColumnsNameEveryNumberAndEachArrayElement) {
  std::vector<std::string> names;
  for (const profile::RecordColumn& column : profile::RecordColumns(pump_)) {
    names.push_back(column.name + "=" + column.field->name + "[" + std::to_string(column.index) +
                    "]" + column.label);
  }
  // An array of two gives words_0 and words_1. For flow the label under "values" wins over the one
  // in "summary"; state has only the latter, and id has neither.
  EXPECT_EQ(names,
            (std::vector<std::string>{"id=id[0]", "state=state[0]state", "flow=flow[0]Flow rate",
                                      "words_0=words[0]", "words_1=words[1]", "stamp=stamp[0]"}));
  const auto columns = profile::RecordColumns(pump_);
  EXPECT_EQ(profile::FindColumn(columns, "words_1")->index, 1U);
  EXPECT_EQ(profile::FindColumn(columns, "words"), nullptr);
}

TEST_F(RecordDecoderTest, RefusesARecordOfAnotherSize) {
  // Empty, one byte short and one byte long: a longer record is refused too, not cut to size.
  for (const std::size_t size : {0u, 20u, 22u}) {
    EXPECT_THROW(profile::RecordDecoder(pump_, std::vector<unsigned char>(size)),
                 profile::ProfileError)
        << size;
  }
}

TEST_F(RecordDecoderTest, SummaryNamesStatesAndShowsValuesInTheirUnit) {
  const struct {
    std::uint16_t state;
    std::int16_t flow;
    const char* state_text;
    const char* flow_text;
  } cases[] = {
      {1, 123, "on (1)", "12.3 l/s"},
      {3, -5, "priming (3)", "-0.5 l/s"},
      {0, 0, "off (0)", "0.0 l/s"},
      {65535, 1, "off (65535)", "0.1 l/s"},
  };
  for (const auto& c : cases) {
    // The struct members are 16 bits wide, so each Put writes exactly its own field.
    Put(4, c.state);
    Put(6, c.flow);
    const std::vector<profile::SummaryText> summary = profile::Summarize(pump_, record_);
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[0].label, "state");
    EXPECT_EQ(summary[0].text, c.state_text);
    EXPECT_EQ(summary[1].label, "flow");
    EXPECT_EQ(summary[1].text, c.flow_text);
  }
}

TEST_F(RecordDecoderTest, SummaryOfNoRecordIsEmpty) {
  // An empty record gives no lines here, whereas the RecordDecoder constructor throws on one.
  EXPECT_TRUE(profile::Summarize(pump_, {}).empty());
}

}  // namespace
