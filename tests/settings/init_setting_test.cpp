/*
 * Feeds JSON texts to device.InitSetting and compares what it prints, what it leaves in the
 * device's fields and maps, and how often the host's base call ran. The fixture gives the device
 * id 17 before each test, and Init parses a text, captures standard output and checks the return
 * value. Most expectations are whole outputs, so the order of the printed lines is part of what is
 * tested.
 */
#include <gtest/gtest.h>
#include <json/reader.h>

#include <sstream>
#include <string>

#include "device_fixture.h"
#include "stdout_capture.h"

namespace {

Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::istringstream stream(text);
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &value, &errors)) << errors;
  return value;
}

class InitSettingTest : public DeviceTest {
 protected:
  // The 17 in the expected outputs comes from here, and tests that expect b_mode_ to be 1 rely on
  // no earlier settings having changed it.
  InitSettingTest() { device.InitV(nullptr, 17, Json::Value()); }

  // Runs InitSetting and returns what it wrote to standard output.
  std::string Init(const std::string& settings) {
    const Json::Value parsed = Parse(settings);
    // The result is compared with what the host is set to return, so a test that goes through Init
    // also checks that this value is passed on.
    return StdoutOf([&] { EXPECT_EQ(device.InitSetting(parsed), host.init_setting_result); });
  }
};

TEST_F(InitSettingTest, WithoutAppSettingOnlyStampsTheIdAndCallsTheBase) {
  host.init_setting_result = 5;
  EXPECT_EQ(Init(R"({"serial": {"baud": 9600}})"), "");
  EXPECT_EQ(std::uint32_t{device.data.data_id}, 17U);
  EXPECT_EQ(device.b_mode_, 1);
  EXPECT_EQ(host.init_setting_calls, 1);
  const std::vector<unsigned char> record = RecordBytes(device.data);
  // The id takes the first four bytes of the record; everything after them must still be zero.
  EXPECT_EQ(std::vector<unsigned char>(record.begin() + 4, record.end()),
            std::vector<unsigned char>(sizeof(Igntc_Data_t) - 4, 0));
  // 17 fits in one byte, so finding it in byte 0 means the id is stored low byte first.
  EXPECT_EQ(record[0], 17);
}

TEST_F(InitSettingTest, AppSettingThatIsNoObjectIsPassedOver) {
  // The third text does have an appSetting object, but its null b_mode counts as absent, so the
  // mode stays 1 there too.
  for (const char* settings : {R"({"appSetting": "b_mode"})", R"({"appSetting": null})",
                               R"({"appSetting": {"b_mode": null}})"}) {
    EXPECT_EQ(Init(settings), "") << settings;
    EXPECT_EQ(device.b_mode_, 1);
  }
}

TEST_F(InitSettingTest, ModeThreeWithoutThresholdSetting) {
  // Mode 3 alone gives "here 1"; "here 2" needs a thresholdSetting that is present.
  EXPECT_EQ(Init(R"({"appSetting": {"b_mode": "3"}})"), "InitSetting 17 b_mode_:3\nhere 1\n");
  EXPECT_EQ(device.b_mode_, 3);
}

TEST_F(InitSettingTest, ModeThreeReadsEveryPoint) {
  // Only p1 gets a level and a value beforehand, so its line shows that both are looked up by
  // point name; the other points print 0.
  device.threshold_levels["p1"] = 2;
  device.threshold_values["p1"] = 1.5F;
  const std::string output = Init(R"({
    "appSetting": {"b_mode": "3"},
    "thresholdSetting": {
      "p1": {"SignalName": "Fuel", "NMAlarmID": "A7", "ID": "12", "SignalNumber": "3"},
      "p2": 42,
      "p3": {},
      "p4": {"NMAlarmID": null, "ID": "x"}
    }})");
  // p2 is a number and gives only its name. p3 lacks all three alarm fields and gets a line for
  // each, in the order they are joined; its absent SignalName is not reported. In p4 the null
  // NMAlarmID counts as missing, while "x" is kept as text, giving ";x;;".
  EXPECT_EQ(output,
            "InitSetting 17 b_mode_:3\n"
            "here 1\n"
            "here 2\n"
            "here p1\n"
            "mobile:p1:A7;12;3; level:2 value:1.5\n"
            "here p2\n"
            "here p3\n"
            "17 NMAlarmID is missing\n"
            "17 ID is missing\n"
            "17 SignalNumber is missing\n"
            "mobile:p3:;;; level:0 value:0\n"
            "here p4\n"
            "17 NMAlarmID is missing\n"
            "17 SignalNumber is missing\n"
            "mobile:p4:;x;; level:0 value:0\n");
  EXPECT_EQ(device.signal_names, (std::map<std::string, std::string>{{"p1", "Fuel"}}));
  EXPECT_EQ(device.alarm_ids, (std::map<std::string, std::string>{
                                  {"p1", "A7;12;3;"}, {"p3", ";;;"}, {"p4", ";x;;"}}));
  // Looking a point up gives it entries in the host's threshold maps; p2 is no object.
  EXPECT_EQ(device.threshold_levels, (std::map<std::string, int>{{"p1", 2}, {"p3", 0}, {"p4", 0}}));
  // The entries are p1, p3 and p4, as in the level map.
  EXPECT_EQ(device.threshold_values.size(), 3U);
  EXPECT_EQ(device.threshold_values.at("p3"), 0.0F);
  EXPECT_EQ(host.init_setting_calls, 1);
}

TEST_F(InitSettingTest, PresentThresholdSettingOfAnyTypeIsAnnounced) {
  // The first three are no containers and the last two are empty, so none of them yields a "here"
  // line for a point.
  for (const char* points : {"5", R"("text")", "true", "[]", "{}"}) {
    EXPECT_EQ(
        Init(std::string(R"({"appSetting": {"b_mode": "3"}, "thresholdSetting": )") + points + "}"),
        "InitSetting 17 b_mode_:3\nhere 1\nhere 2\n")
        << points;
  }
}

// Only null counts as missing: an empty text is present and read as it is.
TEST_F(InitSettingTest, EmptyTextsArePresent) {
  // An empty text has no leading integer and reads as 0, which replaces the mode 1 and prints no
  // "here" line.
  EXPECT_EQ(Init(R"({"appSetting": {"b_mode": ""}})"), "InitSetting 17 b_mode_:0\n");
  EXPECT_EQ(device.b_mode_, 0);

  const std::string output = Init(R"({
    "appSetting": {"b_mode": "3"},
    "thresholdSetting": {"p": {"SignalName": "", "NMAlarmID": "", "ID": "", "SignalNumber": ""}}
  })");
  // No field is reported missing, and three empty parts, each followed by a semicolon, join to
  // ";;;".
  EXPECT_EQ(output,
            "InitSetting 17 b_mode_:3\nhere 1\nhere 2\nhere p\nmobile:p:;;; level:0 value:0\n");
  EXPECT_EQ(device.signal_names, (std::map<std::string, std::string>{{"p", ""}}));
  EXPECT_EQ(device.alarm_ids, (std::map<std::string, std::string>{{"p", ";;;"}}));
}

// The elements of an array have no names: read as points they would all be the
// point "", in our maps and in the host's threshold maps.
TEST_F(InitSettingTest, ArrayOfPointsAddsNoPoint) {
  const std::string output = Init(R"({
    "appSetting": {"b_mode": "3"},
    "thresholdSetting": [{"SignalName": "Fuel", "NMAlarmID": "A7", "ID": "12", "SignalNumber": "3"}, 5]
  })");
  // Each of the two elements prints "here " with an empty name, even the first, which would be a
  // complete point in an object.
  EXPECT_EQ(output, "InitSetting 17 b_mode_:3\nhere 1\nhere 2\nhere \nhere \n");
  EXPECT_TRUE(device.signal_names.empty());
  EXPECT_TRUE(device.alarm_ids.empty());
  EXPECT_TRUE(device.threshold_levels.empty());
  EXPECT_TRUE(device.threshold_values.empty());
}

TEST_F(InitSettingTest, DeviceIdIsWrittenUnsigned) {
  // A second InitV replaces the fixture's id. 4294967295 is the largest 32-bit unsigned value;
  // printed as a signed 32-bit number it would read -1.
  device.InitV(nullptr, 4294967295U, Json::Value());
  EXPECT_EQ(Init(R"({"appSetting": {"b_mode": "3"}, "thresholdSetting": {"p": {"ID": "1"}}})"),
            "InitSetting 4294967295 b_mode_:3\n"
            "here 1\nhere 2\nhere p\n"
            "4294967295 NMAlarmID is missing\n"
            "4294967295 SignalNumber is missing\n"
            "mobile:p:;1;; level:0 value:0\n");
  EXPECT_EQ(std::uint32_t{device.data.data_id}, 4294967295U);
}

TEST_F(InitSettingTest, OtherModesLeaveThresholdSettingAlone) {
  // The point p is an empty object, which in mode 3 would print lines and add map entries.
  EXPECT_EQ(Init(R"({"appSetting": {"b_mode": "2"}, "thresholdSetting": {"p": {}}})"),
            "InitSetting 17 b_mode_:2\n");
  EXPECT_TRUE(device.alarm_ids.empty());
  EXPECT_TRUE(device.threshold_levels.empty());
}

TEST_F(InitSettingTest, LaterCallKeepsTheModeAndRereadsPoints) {
  Init(R"({"appSetting": {"b_mode": "3"}})");
  // Without appSetting there is no "InitSetting" line, but the mode 3 kept from the first call
  // still has the points read.
  const std::string output = Init(R"({"thresholdSetting": {"p": {"ID": "9"}}})");
  EXPECT_EQ(output,
            "here 1\nhere 2\nhere p\n17 NMAlarmID is missing\n17 SignalNumber is missing\n"
            "mobile:p:;9;; level:0 value:0\n");
  EXPECT_EQ(device.b_mode_, 3);
  EXPECT_EQ(device.alarm_ids.at("p"), ";9;;");
  EXPECT_EQ(host.init_setting_calls, 2);
}

TEST_F(InitSettingTest, ModeTextIsReadAsItsLeadingInteger) {
  // The quoted cases cover a leading blank with trailing text, a sign, no digits, and a value
  // beyond int, which is clamped to 2147483647.
  const std::pair<const char*, int> cases[] = {
      {R"(" 3x")", 3}, {R"("-2")", -2}, {R"("abc")", 0}, {R"("99999999999")", 2147483647},
      {"7", 7},  // a number converts to text through the JSON library
  };
  for (const auto& [text, mode] : cases) {
    const std::string output = Init(std::string(R"({"appSetting": {"b_mode": )") + text + "}}");
    EXPECT_EQ(device.b_mode_, mode) << text;
    // Only the first line is compared, because mode 3 also prints "here 1".
    EXPECT_EQ(output.substr(0, output.find('\n')),
              "InitSetting 17 b_mode_:" + std::to_string(mode));
  }
}

TEST_F(InitSettingTest, UnconvertibleValuePropagatesAndSkipsTheBase) {
  // An object cannot be converted to text, so JsonCpp throws. Init is not used because it expects
  // a normal return; the mode and the base call count must be unchanged afterwards.
  const Json::Value settings = Parse(R"({"appSetting": {"b_mode": {"nested": 1}}})");
  EXPECT_EQ(StdoutOf([&] { EXPECT_THROW(device.InitSetting(settings), Json::Exception); }), "");
  EXPECT_EQ(host.init_setting_calls, 0);
  EXPECT_EQ(std::uint32_t{device.data.data_id}, 17U);
  EXPECT_EQ(device.b_mode_, 1);
}

TEST_F(InitSettingTest, LookupsAddNothingToTheSettings) {
  const Json::Value settings =
      Parse(R"({"appSetting": {"b_mode": "3"}, "thresholdSetting": {"p": {}}})");
  // JsonCpp's non-const operator[] inserts a null member when a key is absent. Comparing with a
  // copy taken beforehand would reveal such an insertion.
  const Json::Value copy = settings;
  StdoutOf([&] { device.InitSetting(settings); });
  EXPECT_EQ(settings, copy);
}

}  // namespace
