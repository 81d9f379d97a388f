/*
 * Tests how device profiles are read from JSON text and from files, and how their path is found.
 * The table of refusals starts from the valid kPumpProfile and changes one piece of it with
 * Replaced, so each refusal comes from that change alone. ParseProfile works on text, LoadProfile
 * on files that WriteTemp puts in the test directory, and ProfilePathBeside on path strings. A
 * refusal is a ProfileError whose message names the place, such as record[2].offset.
 */
#include "profile/profile_reader.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "pump_profile.h"

namespace {

// Replaces the first match only, so from must be long enough to hit the intended place. When
// nothing matches, the test fails and the text comes back unchanged, which keeps a stale pattern
// from passing unnoticed.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string WriteTemp(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
  // closed before the caller gets its path. The caller removes it.
  std::ofstream(path) << text;
  return path;
}

TEST(ProfileReader, ReadsEveryPartOfAProfile) {
  const profile::DeviceProfile pump = profile::ParseProfile(kPumpProfile);
  EXPECT_EQ(pump.device_type, "pump");
  EXPECT_EQ(pump.data_id, 7);
  EXPECT_EQ(pump.record_size, 21u);

  ASSERT_EQ(pump.values.size(), 1u);
  EXPECT_EQ(pump.values[0].name, "Flow");
  EXPECT_EQ(pump.values[0].field, "flow");
  EXPECT_EQ(pump.values[0].unit, "l/s");
  EXPECT_EQ(pump.values[0].label, "Flow rate");

  EXPECT_EQ(pump.point_labels, (std::map<std::string, std::string>{{"pump_0", "Pump running"},
                                                                   {"pump_dry_1", "Dry run"}}));
  EXPECT_EQ(pump.status_points, std::set<std::string>{"pump_0"});
  EXPECT_EQ(pump.common_alarms, std::set<std::string>{"pump_dry_1"});

  ASSERT_EQ(pump.summary.size(), 2u);
  // An item with states maps stored numbers to words, and otherwise serves the numbers not listed:
  // 1 gives "on", 3 "priming" and 2 "off". The second item has no states and shows its number with
  // one decimal.
  EXPECT_EQ(pump.summary[0].states,
            (std::map<std::int64_t, std::string>{{1, "on"}, {3, "priming"}}));
  EXPECT_EQ(pump.summary[0].otherwise, "off");
  EXPECT_TRUE(pump.summary[1].states.empty());
  EXPECT_EQ(pump.summary[1].decimals, 1);

  ASSERT_EQ(pump.record.size(), 5u);
  const profile::RecordField* flow = pump.Field("flow");
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(flow->offset, 6u);
  EXPECT_EQ(flow->type, profile::FieldType::kSigned16);
  EXPECT_DOUBLE_EQ(flow->scale, 0.1);
  EXPECT_EQ(flow->unit, "l/s");
  // Size covers the whole field: words has a count of 2 and takes 4 bytes, while one time stamp
  // takes 7.
  EXPECT_EQ(pump.Field("words")->Size(), 4u);
  EXPECT_EQ(pump.Field("stamp")->Size(), 7u);
  EXPECT_DOUBLE_EQ(pump.Field("id")->scale, 1.0);
  // An unknown name gives a null pointer, so a caller has to check before using the field.
  EXPECT_EQ(pump.Field("reg_99"), nullptr);
}

// Takes one key out at a time and parses the rest.
TEST(ProfileReader, OptionalKeysMayBeLeftOut) {
  for (const char* key : {"summary", "status_points", "common_alarms"}) {
    SCOPED_TRACE(key);
    Json::Value root;
    std::istringstream(kPumpProfile) >> root;
    root.removeMember(key);
    const profile::DeviceProfile read =
        profile::ParseProfile(Json::writeString(Json::StreamWriterBuilder(), root));
    // Each line compares two truths: the list is empty exactly when its key was the one removed.
    // This also shows that the other two are still read.
    EXPECT_TRUE(read.summary.empty() == (std::string(key) == "summary"));
    EXPECT_TRUE(read.status_points.empty() == (std::string(key) == "status_points"));
    EXPECT_TRUE(read.common_alarms.empty() == (std::string(key) == "common_alarms"));
  }
}

// One way to spoil the good profile. message is a part of the expected error text, and name
// becomes part of the test's name.
struct BadCase {
  const char* name;
  std::string from;  // replaced in the good profile
  std::string to;
  std::string message;
};
// GoogleTest finds this by argument lookup and prints the case by its name; without it a failure
// would show the struct's raw bytes.
void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

// Each pattern brings enough neighbouring text to hit one place: "field": "flow" stands in both a
// value and a summary item, and the key after it tells them apart. For example, overlap moves flow
// from offset 6 to 5, inside state, which starts at 4 and takes two bytes. past_the_end cuts the
// record to 20 bytes although stamp ends at 21. values_not_array leaves a bracket unmatched, so it
// already fails as JSON.
const BadCase kBadCases[] = {
    {"comment", "{\n", "// pump\n{\n", "not valid JSON: Line 1, Column 1"},
    {"trailing", "\n}", "\n} {}", "not valid JSON"},
    {"duplicate_key", R"("data_id": 7,)", R"("data_id": 7, "data_id": 8,)",
     "data_id: duplicate key"},
    {"missing_key", R"("data_id": 7,)", "", "data_id: missing"},
    {"unknown_key", R"("record_size": 21,)", R"("record_size": 21, "colour": 1,)",
     "colour: unknown key"},
    {"empty_type", R"("pump")", R"("")", "device_type: expected a non-empty string"},
    {"data_id_text", R"("data_id": 7)", R"("data_id": "7")", "data_id: expected a whole number"},
    {"unknown_field_key", R"("type": "u32"})", R"("type": "u32", "signed": true})",
     "record[0].signed: unknown key"},
    {"field_type", R"("type": "s16")", R"("type": "i16")",
     R"(record[2].type: "i16" is not one of u16, s16, u32, ttime)"},
    {"negative_offset", R"("offset": 4)", R"("offset": -4)",
     "record[1].offset: expected a whole number from 0 to 21"},
    {"overlap", R"("offset": 6)", R"("offset": 5)",
     "record[2].offset: field flow overlaps the field before it"},
    {"past_the_end", R"("record_size": 21)", R"("record_size": 20)",
     "record[4]: field stamp ends past the record's 20 bytes"},
    {"field_twice", R"({"name": "words")", R"({"name": "state")",
     "record[3].name: field state is defined twice"},
    {"zero_count", R"("count": 2)", R"("count": 0)", "record[3].count: expected a whole number"},
    {"zero_scale", R"("scale": 0.1)", R"("scale": 0)",
     "record[2].scale: expected a number other than 0"},
    {"value_of_no_field", R"("field": "flow", "unit")", R"("field": "flux", "unit")",
     "values[0].field: the record has no field flux"},
    {"value_of_an_array", R"("field": "flow", "unit")", R"("field": "words", "unit")",
     "values[0].field: field words is not a single number"},
    {"value_of_a_time", R"("field": "flow", "unit")", R"("field": "stamp", "unit")",
     "values[0].field: field stamp is not a single number"},
    {"value_unit", R"("unit": "l/s", "label")", R"("unit": "m3/h", "label")",
     R"(values[0].unit: "m3/h" differs from the unit of field flow)"},
    {"value_twice", R"("label": "Flow rate"}])",
     R"("label": "Flow rate"}, {"name": "Flow", "field": "flow", "unit": "l/s", "label": "x"}])",
     "values[1].name: value Flow is defined twice"},
    {"values_not_array", R"("values": [)", R"("values": {"a": )", "not valid JSON"},
    {"state_key", R"("1": "on")", R"("one": "on")",
     "summary[0].states.one: a state is keyed by its stored number in decimal"},
    {"states_alone", R"(, "otherwise": "off")", "",
     "summary[0].otherwise: expected a non-empty string"},
    {"otherwise_alone", R"("field": "flow", "decimals")",
     R"("field": "flow", "otherwise": "x", "decimals")",
     "summary[1].otherwise: only an item with states has one"},
    {"decimals", R"("decimals": 1)", R"("decimals": 9)",
     "summary[1].decimals: expected a whole number from 0 to 6"},
    {"summary_of_no_field", R"("field": "state", "states")", R"("field": "mode", "states")",
     "summary[0].field: the record has no field mode"},
    {"point_label", R"("Dry run")", R"(3)", "points.pump_dry_1: expected a non-empty string"},
    {"points_array", R"("points": {"pump_0": "Pump running", "pump_dry_1": "Dry run"})",
     R"("points": ["Pump running"])", "points: expected an object"},
    {"status_of_no_point", R"("status_points": ["pump_0"])", R"("status_points": ["pump_9"])",
     "status_points[0]: no point pump_9 in points"},
    {"status_not_array", R"("status_points": ["pump_0"])", R"("status_points": "pump_0")",
     "status_points: expected an array"},
    {"common_of_no_point", R"("common_alarms": ["pump_dry_1"])", R"("common_alarms": ["pump_9"])",
     "common_alarms[0]: no point pump_9 in points"},
    {"common_status_point", R"("common_alarms": ["pump_dry_1"])",
     R"("common_alarms": ["pump_dry_1", "pump_0"])",
     "common_alarms[1]: point pump_0 is a status point"},
    {"point_twice", R"("pump_dry_1": "Dry run")", R"("pump_dry_1": "Dry run", "pump_0": "x")",
     "points.pump_0: duplicate key"},
    {"state_twice", R"("3": "priming")", R"("3": "priming", "1": "off")",
     "summary[0].states.1: duplicate key"},
    {"field_key_twice", R"("type": "ttime")", R"("type": "ttime", "type": "u16")",
     "record[4].type: duplicate key"},
    {"error_on_a_later_line", R"("record_size": 21,)", R"("record_size": 21,,)",
     "not valid JSON: Line 4, Column 21"},
    {"fraction", R"("record_size": 21)", R"("record_size": 21.5)",
     "record_size: expected a whole number from 1 to 65535"},
    {"nan", R"("scale": 0.1)", R"("scale": NaN)", "not valid JSON"},
    {"trailing_comma", R"("label": "Flow rate"}])", R"("label": "Flow rate",}])", "not valid JSON"},
};

// Empty, as the fixture only carries the BadCase parameter to the test.
class BadProfileTest : public testing::TestWithParam<BadCase> {};

TEST_P(BadProfileTest, IsRefusedNamingThePlace) {
  const BadCase& c = GetParam();
  try {
    // A case passes only if this throws a ProfileError; acceptance is reported on the next line,
    // and any other exception fails the test.
    profile::ParseProfile(Replaced(kPumpProfile, c.from, c.to));
    ADD_FAILURE() << "accepted";
  } catch (const profile::ProfileError& error) {
    // Looks for the message anywhere in the error, so the table can leave out the end of a long
    // text, such as the JSON parser's own wording.
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadProfileTest, testing::ValuesIn(kBadCases),
                         [](const testing::TestParamInfo<BadCase>& case_info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs each name once, so new cases must follow that.
                           return std::string(case_info.param.name);
                         });

// A whole number may be written with a zero fraction, and a scale reads as strtod reads it.
TEST(ProfileReader, NumbersReadAsWritten) {
  // The inner call rewrites data_id, the outer one the first 0.1 in the text, which is the scale
  // of flow.
  const profile::DeviceProfile read = profile::ParseProfile(
      Replaced(Replaced(kPumpProfile, R"("data_id": 7,)", R"("data_id": 7.0,)"), "0.1",
               "0.30000000000000004"));
  EXPECT_EQ(read.data_id, 7);
  // Compared exactly on purpose: 0.30000000000000004 and 0.3 are neighbouring doubles, so a reader
  // that loses the last bit would fail one of these two lines.
  EXPECT_EQ(read.Field("flow")->scale, 0.30000000000000004);
  EXPECT_NE(read.Field("flow")->scale, 0.3);
}

// An array is valid JSON but no profile, and an empty text is not JSON at all; both must end in
// the same exception type.
TEST(ProfileReader, RootMustBeAnObject) {
  EXPECT_THROW(profile::ParseProfile("[]"), profile::ProfileError);
  EXPECT_THROW(profile::ParseProfile(""), profile::ProfileError);
}

TEST(ProfileLoader, NamesTheFileItCannotUse) {
  // The directory doesn't exist either, so opening the file fails with the system's "No such file
  // or directory".
  const std::string missing = testing::TempDir() + "no-such-dir/pump.json";
  // The first "u32" belongs to record[0], which is why the message expected below names that
  // entry.
  const std::string broken =
      WriteTemp("broken-pump.json", Replaced(kPumpProfile, "\"u32\"", "\"u8\""));
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {missing, "cannot read device profile " + missing + ": No such file or directory"},
      {broken, "device profile " + broken + ": record[0].type: \"u8\" is not one of"},
  };
  for (const auto& c : cases) {
    try {
      profile::LoadProfile(c.path);
      ADD_FAILURE() << c.path << " accepted";
    } catch (const profile::ProfileError& error) {
      // The message must begin with the expected text, so the path comes before the parser's own
      // complaint; the list of allowed types after it is left open.
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
    }
  }
  // Only broken was written; the missing path never existed.
  std::remove(broken.c_str());
}

TEST(ProfileLoader, ReadsAFile) {
  const std::string path = WriteTemp("pump.json", kPumpProfile);
  EXPECT_EQ(profile::LoadProfile(path).device_type, "pump");
  std::remove(path.c_str());
}

// Pure string work, so none of these paths has to exist. The plug-in's directory is kept as
// written, even with bin/../lib in it, and the file name comes from the device type, not from the
// library's name. A plug-in path without a directory gives a bare igntc.json.
TEST(ProfileLoader, FindsTheProfileBesideThePlugin) {
  const struct {
    const char* plugin;
    const char* type;
    const char* profile;
  } cases[] = {
      {"/usr/lib/arm-linux-gnueabihf/igntc/libigntc.so", "igntc",
       "/usr/lib/arm-linux-gnueabihf/igntc/igntc.json"},
      {"build/bin/../lib/libpump.so", "pump", "build/bin/../lib/pump.json"},
      {"libigntc.so", "igntc", "igntc.json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(profile::ProfilePathBeside(c.plugin, c.type), c.profile) << c.plugin;
  }
}

}  // namespace
