// The IGNTC device profile, as shipped beside the plug-in, held against the
// driver's own record, value table and alarm pass, so neither drifts.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "analog_values.h"
#include "device_fixture.h"
#include "profile/profile_reader.h"
#include "profile/record_decoder.h"
#include "profile/record_summary.h"

namespace {

// Loads the profile at the first call and shares it between the tests, which only read it. If
// loading throws, the static stays uninitialised, so the next call tries again and each test that
// needs the profile fails by itself.
const profile::DeviceProfile& Shipped() {
  static const profile::DeviceProfile igntc =
      profile::LoadProfile(profile::ProfilePathBeside(IGNTC_PLUGIN_PATH, IGNTC().DeviceType()));
  return igntc;
}

// Maps a driver member's C++ type to the profile's field type at compile time. An array counts as
// its element type, so an array of std::uint16_t gives kUnsigned16 and its length shows only in
// the size.
template <typename Member>
constexpr profile::FieldType TypeOf() {
  using Element = std::remove_extent_t<Member>;
  if constexpr (std::is_same_v<Element, std::uint16_t>) {
    return profile::FieldType::kUnsigned16;
  } else if constexpr (std::is_same_v<Element, std::int16_t>) {
    return profile::FieldType::kSigned16;
  } else if constexpr (std::is_same_v<Element, std::uint32_t>) {
    return profile::FieldType::kUnsigned32;
  } else {
    // The condition depends on the template parameter, so it stops the build only when a member of
    // some other type is described. Such a type needs a branch here and a field type in the
    // profile.
    static_assert(std::is_same_v<Element, ttime>, "a record field of another type");
    return profile::FieldType::kTimeStamp;
  }
}

// One member of the driver's record as the compiler laid it out. size covers the whole member with
// all its array elements, while type is that of a single element.
struct DriverField {
  const char* name;
  std::size_t offset;
  std::size_t size;
  profile::FieldType type;
};

template <typename Member>
constexpr DriverField Described(const char* name, std::size_t offset) {
  return {name, offset, sizeof(Member), TypeOf<Member>()};
}
// A macro, because the member is needed as text, as a type and as an offset at once; a function
// could not take it that way.
#define FIELD(member) \
  Described<decltype(Igntc_Data_t::member)>(#member, offsetof(Igntc_Data_t, member))

// Every member of Igntc_Data_t, in order.
constexpr DriverField kDriverRecord[] = {
    FIELD(data_id),     FIELD(battery_voltage), FIELD(reg_13),      FIELD(reg_14),
    FIELD(reg_15),      FIELD(reg_16),          FIELD(reg_17),      FIELD(engine_state),
    FIELD(reg_163),     FIELD(control_mode),    FIELD(gen_v_l1_n),  FIELD(gen_v_l2_n),
    FIELD(gen_v_l3_n),  FIELD(reg_251),         FIELD(gen_v_l1_l2), FIELD(gen_v_l2_l3),
    FIELD(gen_v_l3_l1), FIELD(reg_255),         FIELD(gen_a_l1),    FIELD(gen_a_l2),
    FIELD(gen_a_l3),    FIELD(reg_260),         FIELD(reg_263),     FIELD(reg_265),
    FIELD(reg_266),     FIELD(reg_267),         FIELD(reg_268),     FIELD(reg_270),
    FIELD(reg_271),     FIELD(reg_272),         FIELD(reg_273),     FIELD(reg_274),
    FIELD(reg_275),     FIELD(reg_276),         FIELD(reg_277),     FIELD(reg_278),
    FIELD(reg_279),     FIELD(reg_280),         FIELD(reg_281),     FIELD(reg_282),
    FIELD(reg_287),     FIELD(reg_288),         FIELD(reg_289),     FIELD(reg_290),
    FIELD(reg_291),     FIELD(reg_292),         FIELD(reg_293),     FIELD(reg_294),
    FIELD(reg_295),     FIELD(reg_301),         FIELD(reg_302),     FIELD(reg_303),
    FIELD(rpm),         FIELD(alarm1),          FIELD(alarm2),      FIELD(alarm3),
    FIELD(alarm4),      FIELD(alarm5),          FIELD(time_stamp),
};
#undef FIELD

// The driver's members end to end; a member missing above would leave a gap.
constexpr bool ListCoversRecord() {
  // end is where the next member has to start. Data_id has to sit at 0, and each later member
  // exactly where the one before it stops, so a wrong order, a repeated member or padding in
  // between fails as well.
  std::size_t end = 0;
  for (const DriverField& field : kDriverRecord) {
    if (field.offset != end) {
      return false;
    }
    end += field.size;
  }
  // Catches a missing last member or padding at the end, which leave no gap between the listed
  // members.
  return end == sizeof(Igntc_Data_t);
}
static_assert(ListCoversRecord(), "kDriverRecord misses a member of Igntc_Data_t");

// Adds to the device fixture a way to run the driver's check pass over a record of the test's
// choice, so that the profile can be compared with what the driver reports.
class IgntcProfileTest : public DeviceTest {
 protected:
  // The pass's checks over `record`, as a round completion makes them.
  std::vector<HostCall> Checks(const Igntc_Data_t& record) {
    device.data = record;
    // Drops the calls of earlier steps, so the result holds this pass alone and its positions
    // count from the pass's first check.
    host.calls.clear();
    // Set before each pass, so that several calls within one test start from the same index.
    device.check_index = 1;
    device.RunCheckThreshold();
    return host.calls;
  }
};

// The driver's data id is taken from the SendSP call it makes when a record is loaded, so the
// profile is held against what the host really receives. An all-zero record is enough for that.
TEST_F(IgntcProfileTest, NamesTheDriversDeviceTypeDataIdAndRecordSize) {
  EXPECT_EQ(Shipped().device_type, device.DeviceType());
  EXPECT_EQ(Shipped().record_size, sizeof(Igntc_Data_t));
  const Igntc_Data_t zero{};
  ASSERT_EQ(device.LoadFromCache(reinterpret_cast<const unsigned char*>(&zero), sizeof zero), 1);
  // Exactly one call is expected, and the assertion also guards the index below.
  ASSERT_EQ(host.Calls("SendSP").size(), 1u);
  EXPECT_EQ(Shipped().data_id, host.Calls("SendSP")[0].data_id);
}

TEST_F(IgntcProfileTest, RecordFieldsAreTheDriversRecord) {
  // The lists are compared position by position, so the profile must name the fields in the
  // driver's order. Stopping on unequal lengths keeps the loop inside both.
  ASSERT_EQ(Shipped().record.size(), std::size(kDriverRecord));
  for (std::size_t k = 0; k < std::size(kDriverRecord); ++k) {
    const DriverField& driver = kDriverRecord[k];
    const profile::RecordField& field = Shipped().record[k];
    EXPECT_EQ(field.name, driver.name);
    EXPECT_EQ(field.offset, driver.offset) << driver.name;
    EXPECT_EQ(field.Size(), driver.size) << driver.name;
    EXPECT_EQ(field.type, driver.type) << driver.name;
  }
}

// The stored numbers sit where a wrong type would show. 0x89ABCDEF has its top bit set and must
// read as 2309737967, 65535 must not turn into -1, and -300 and -1 must keep their sign. The
// battery's 275 comes out as 27.5 through its scale. Indexes 1 and 48 reach into arrays, and
// alarm5 was left at zero.
TEST_F(IgntcProfileTest, DecodesWhatTheDriverStores) {
  Igntc_Data_t record{};
  record.data_id = 0x89ABCDEF;
  record.battery_voltage = 275;
  record.gen_v_l1_n = 65535;
  record.reg_263 = -300;
  record.rpm = -1;
  record.alarm2[1] = 512;
  record.alarm3[48] = 0xBEEF;
  const std::vector<unsigned char> bytes = RecordBytes(record);
  const profile::RecordDecoder decoder(Shipped(), bytes);
  const struct {
    const char* field;
    std::size_t index;
    double value;
  } cases[] = {
      {"data_id", 0, 2309737967.0},
      {"battery_voltage", 0, 27.5},
      {"gen_v_l1_n", 0, 65535.0},
      {"reg_263", 0, -300.0},
      {"rpm", 0, -1.0},
      {"alarm2", 1, 512.0},
      {"alarm3", 48, 0xBEEF},
      {"alarm5", 3, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(decoder.Value(c.field, c.index), c.value) << c.field << "[" << c.index << "]";
  }
}

// First the profile's values are matched with kAnalogValues by position: name, offset and
// signedness. Then the same names are asked of the driver and decoded through the profile, so a
// wrong scale shows up too.
TEST_F(IgntcProfileTest, ValuesAreTheDriversQueryNamesReadFromTheirFields) {
  ASSERT_EQ(Shipped().values.size(), std::size(kAnalogValues));
  for (std::size_t k = 0; k < std::size(kAnalogValues); ++k) {
    const profile::ValueInfo& value = Shipped().values[k];
    const profile::RecordField* field = Shipped().Field(value.field);
    ASSERT_NE(field, nullptr) << value.name;
    EXPECT_EQ(value.name, kAnalogValues[k].name);
    EXPECT_EQ(field->offset, kAnalogValues[k].record_offset) << value.name;
    // Compares two yes-or-no answers: the field is s16 exactly when the driver's table marks the
    // value as signed.
    EXPECT_EQ(field->type == profile::FieldType::kSigned16, kAnalogValues[k].is_signed)
        << value.name;
    EXPECT_FALSE(value.label.empty()) << value.name;
  }

  // Each value's field holds what the plug-in answers for it.
  std::vector<unsigned char> bytes(sizeof(Igntc_Data_t));
  for (std::size_t b = 0; b < bytes.size(); ++b) {
    // Gives neighbouring bytes different values: 37 is odd, so no byte repeats within a run of
    // 256. Bytes 0, 1 and 7 become 11, 48 and 14 (270 - 256). A field read at a shifted offset
    // therefore gives another number.
    bytes[b] = static_cast<unsigned char>(b * 37 + 11);
  }
  ASSERT_EQ(device.LoadFromCache(bytes.data(), static_cast<int>(bytes.size())), 1);
  const std::vector<unsigned char> stored = RecordBytes(device.data);  // with its time stamp
  const profile::RecordDecoder decoder(Shipped(), stored);
  for (const profile::ValueInfo& value : Shipped().values) {
    // The decoder's double is narrowed to float before the exact comparison. Otherwise a value
    // like 28.1, which the two types round differently, would never be equal.
    EXPECT_EQ(device.Get_Value(0, value.name), static_cast<float>(decoder.Value(value.field)))
        << value.name;
  }
}

// Comparing whole sets fails both for a reported point without a label and for a label whose point
// the driver doesn't report. The pass reports its points for an all-zero record too, so no alarm
// has to be raised first.
TEST_F(IgntcProfileTest, LabelsExactlyThePointsThePassReports) {
  std::set<std::string> reported;
  for (const HostCall& check : Checks(Igntc_Data_t{})) {
    reported.insert(check.id);
  }
  std::set<std::string> labelled;
  for (const auto& [id, label] : Shipped().point_labels) {
    labelled.insert(id);
  }
  // A fixed count also shows a change made to the driver and the profile together, which the
  // comparison below would let through.
  EXPECT_EQ(reported.size(), 345u);
  EXPECT_EQ(labelled, reported);
}

TEST_F(IgntcProfileTest, OneControllerTextHasOneLabelAndSensorFailuresFollowTheirPoint) {
  std::map<std::string, std::string> label_of_text;
  for (const HostCall& check : Checks(Igntc_Data_t{})) {
    const auto label = Shipped().point_labels.find(check.id);
    ASSERT_NE(label, Shipped().point_labels.end()) << check.id;
    // emplace keeps the first label seen for a description. A later check with the same
    // description gets that first one back in known, and its own label has to match it.
    const auto [known, fresh] = label_of_text.emplace(check.description, label->second);
    EXPECT_EQ(known->second, label->second) << check.id << " (" << check.description << ")";

    const std::string sensor_suffix = "_3";
    if (check.id.size() > sensor_suffix.size() &&
        check.id.compare(check.id.size() - 2, 2, sensor_suffix) == 0) {
      // Swaps the last character, so an id ending in _3 leads to the id ending in _1. The label
      // must be that point's label plus the suffix; at throws, and so fails the test, if the state
      // point has no label.
      const std::string state_point = check.id.substr(0, check.id.size() - 1) + "1";
      EXPECT_EQ(label->second, Shipped().point_labels.at(state_point) + " sensor failure")
          << check.id;
    }
  }
}

// The view keeps the condition of the set apart from its alarms.
TEST_F(IgntcProfileTest, StatusPointsAreEngineStartedAndManualControl) {
  EXPECT_EQ(Shipped().status_points, (std::set<std::string>{"igntc_0", "igntc_1"}));
}

// What an operator is shown: alarms of the engine and the set themselves, not
// their sensors' failures, among them the ones that stop a genset.
TEST_F(IgntcProfileTest, CommonAlarmsAreAlarmStatesNotSensorFailures) {
  std::set<std::string> labels;
  for (const std::string& id : Shipped().common_alarms) {
    // A search limited to position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(id.rfind("igntc_alarm", 0), 0u) << id;
    EXPECT_EQ(id.substr(id.size() - 2), "_1") << id;
    labels.insert(Shipped().PointLabel(id));
  }
  // These labels must be among the common alarms; the profile may list more without failing here.
  for (const char* label : {"Emergency stop", "Overspeed", "Oil pressure", "Water temperature",
                            "Start failure", "Battery voltage"}) {
    EXPECT_EQ(labels.count(label), 1u) << label;
  }
}

// The summary text and the driver's checks are worked out separately from one record and must
// agree. Engine state 3 reads "changing (3)", so igntc_0 has to be false for it, and control mode
// 0 counts as manual just as 1 does.
TEST_F(IgntcProfileTest, SummaryAgreesWithTheStatusPoints) {
  // igntc_0 is true while the engine runs, igntc_1 under manual control.
  const struct {
    std::uint16_t engine_state;
    std::uint16_t control_mode;
    const char* engine;
    const char* control;
  } cases[] = {
      {7, 2, "running (7)", "automatic (2)"},
      {1, 1, "stopped (1)", "manual (1)"},
      {3, 0, "changing (3)", "manual (0)"},
  };
  for (const auto& c : cases) {
    Igntc_Data_t record{};
    record.engine_state = c.engine_state;
    record.control_mode = c.control_mode;
    // Stored in tenths: 281 must read as 28.1 V in the summary and as 28.1 in the driver's check.
    record.battery_voltage = 281;
    const std::vector<profile::SummaryText> summary =
        profile::Summarize(Shipped(), RecordBytes(record));
    ASSERT_EQ(summary.size(), 3u);
    EXPECT_EQ(summary[0].label + " " + summary[0].text, std::string("engine ") + c.engine);
    EXPECT_EQ(summary[1].label + " " + summary[1].text, std::string("control ") + c.control);
    EXPECT_EQ(summary[2].label + " " + summary[2].text, "battery 28.1 V");

    const std::vector<HostCall> checks = Checks(record);
    // The indexes rely on the pass reporting engine, control and battery first, in that order.
    // Each comparison sets a check's truth against the word its summary text begins with.
    EXPECT_EQ(checks[0].value != 0.0, summary[0].text.rfind("running", 0) == 0) << c.engine;
    EXPECT_EQ(checks[1].value != 0.0, summary[1].text.rfind("manual", 0) == 0) << c.control;
    EXPECT_FLOAT_EQ(static_cast<float>(checks[2].value), 28.1F);
  }
}

}  // namespace
