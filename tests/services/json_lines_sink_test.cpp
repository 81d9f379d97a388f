/*
 * Checks the text that JsonLinesSink writes for events: one JSON object per line, with fixed keys
 * in a fixed order, escaped text and local times. A test passes events to Emit, then calls Flush
 * on the sink and Drain on the OutputFile, in that order, before it reads the file back. For the
 * fixture's tests Line does this and returns the new line, which Parse and ExpectKeys then
 * examine. The last test sends a fixed list of events through two sinks that share one file and
 * compares the result with a golden file.
 */
#include "services/json_lines_sink.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "temp_dir.h"

using services::JsonLinesSink;

namespace {

// The UTF-8 bytes are spelled as escapes, five characters of three bytes each, so the constant
// stays the same whatever encoding the compiler assumes for the source.
const std::string kRunning =
    "\xE5\x8F\x91\xE7\x94\xB5\xE6\x9C\xBA\xE8\xBF\x90\xE8\xA1\x8C";  // 发电机运行
const std::string kRefused =
    "\xE4\xB8\x8D\xE6\x94\xAF\xE6\x8C\x81\xE5\x8F\x98\xE9\x87\x8F";  // 不支持变量

// ASSERT macros need a function returning void, so a parse error is recorded with ADD_FAILURE and
// the function still returns a value. Checks made on that value afterwards may fail as well.
Json::Value Parse(const std::string& line) {
  Json::CharReaderBuilder builder;
  // Strict mode also rejects duplicate keys and text after the closing brace, which the default
  // reader settings would let through.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  Json::Value value;
  std::string errors;
  std::istringstream in(line);
  if (!Json::parseFromStream(builder, in, &value, &errors)) {
    ADD_FAILURE() << "not JSON: " << errors << "\n" << line;
  }
  return value;
}

// Splits the output into lines, each of which must end with a newline.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Empty output gives no lines. A last piece without a newline is reported and left out of the
  // result, so a half-written line cannot pass as a complete one.
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "unterminated line: " << output.substr(start);
      break;
    }
    lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The line has exactly these keys, written in this order.
void ExpectKeys(const std::string& line, const std::vector<std::string>& keys) {
  const Json::Value object = Parse(line);
  ASSERT_TRUE(object.isObject()) << line;
  // getMemberNames returns the names sorted, not in the order they were written, so it is compared
  // with a sorted copy. This finds missing and surplus keys; the loop below checks the order in
  // the raw text.
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(object.getMemberNames(), sorted) << line;
  std::size_t last = 0;
  for (const std::string& key : keys) {
    // The pattern includes both quotes and the colon. Inside a string value the quotes would be
    // escaped, so text that merely mentions a key cannot match.
    const std::size_t at = line.find("\"" + key + "\":");
    ASSERT_NE(at, std::string::npos) << key << " in " << line;
    EXPECT_GE(at, last) << key << " out of order in " << line;
    last = at;
  }
}

class JsonLinesSinkTest : public ::testing::Test {
 protected:
  // The single line the sink wrote since the last call.
  std::string Line() {
    // Flush must come before Drain: text still held by the sink would not be part of what Drain
    // waits for, and the file would be read too early.
    sink_.Flush();
    EXPECT_TRUE(out_.Drain(std::chrono::seconds(5)));
    const std::string written = ReadBytes(path_);
    const std::vector<std::string> lines = Lines(written.substr(read_));
    // The position moves on even when the number of lines is wrong, so one failure does not leave
    // old lines for the next call. If there was no line, an empty string is returned, since
    // front() on an empty vector is undefined.
    read_ = written.size();
    EXPECT_EQ(lines.size(), 1U);
    return lines.empty() ? std::string() : lines.front();
  }

  // The order of these members matters: path_ needs dir_, out_ needs path_ and sink_ needs out_.
  // Destruction runs the other way, so the sink goes before its file and the file before the
  // directory.
  TempDir dir_;
  std::string path_ = dir_.File("events.jsonl");
  std::size_t read_ = 0;  // bytes of the file Line() has seen
  services::OutputFile out_{path_};
  JsonLinesSink sink_{out_};
};

TEST_F(JsonLinesSinkTest, PublishCarriesTheRecordAsLowercaseHex) {
  services::PublishEvent event{3, 12, 5077, {}};
  for (unsigned i = 0; i < 287; ++i) {
    // The cast keeps the low eight bits. Because 37 is odd, 256 consecutive values of i produce
    // each byte value once, so 287 bytes cover them all. The first is 11, which must be written as
    // 0b with its leading zero.
    event.record.push_back(static_cast<unsigned char>(i * 37 + 11));
  }
  sink_.Emit(event);
  const std::string line = Line();
  ExpectKeys(line, {"event", "time", "device", "round", "data_id", "record"});
  const Json::Value object = Parse(line);
  EXPECT_EQ(object["event"].asString(), "publish");
  EXPECT_EQ(object["device"].asUInt(), 3U);
  EXPECT_EQ(object["round"].asUInt64(), 12U);
  EXPECT_EQ(object["data_id"].asInt(), 5077);
  const std::string hex = object["record"].asString();
  ASSERT_EQ(hex.size(), 574U);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
  for (std::size_t i = 0; i < event.record.size(); ++i) {
    EXPECT_EQ(std::stoul(hex.substr(2 * i, 2), nullptr, 16), event.record[i]) << "byte " << i;
  }
}

TEST_F(JsonLinesSinkTest, BoolCheckKeepsChineseTextAsUtf8) {
  sink_.Emit(services::BoolCheckEvent{1, 2, 17, "IGNTC_run", "0x0101", kRunning, kRunning, true});
  const std::string line = Line();
  ExpectKeys(line, {"event", "time", "device", "round", "seq", "id", "code", "category",
                    "description", "value"});
  EXPECT_NE(line.find("\"description\":\"" + kRunning + "\""), std::string::npos) << line;
  EXPECT_EQ(line.find("\\u"), std::string::npos) << line;
  const Json::Value object = Parse(line);
  EXPECT_EQ(object["event"].asString(), "check");
  EXPECT_EQ(object["seq"].asInt(), 17);
  EXPECT_EQ(object["code"].asString(), "0x0101");
  EXPECT_EQ(object["category"].asString(), kRunning);
  EXPECT_EQ(object["description"].asString(), kRunning);
  ASSERT_TRUE(object["value"].isBool());
  EXPECT_TRUE(object["value"].asBool());
}

// A check's texts are kept by seq after its first line; a check under the
// same seq with any text of its own (another model, a changed driver) must
// still be written with its own.
TEST_F(JsonLinesSinkTest, ACheckUnderAKeptSeqIsWrittenWithItsOwnTexts) {
  // Copies of this event carry its time along, so EventJson and the sink format the same moment
  // and the lines can be compared whole.
  const services::BoolCheckEvent first{1, 1, 9, "IGNTC_run", "05009", kRunning, kRunning, false};
  struct Case {
    const char* changed;
    void (*change)(services::BoolCheckEvent&);
  };
  // Each entry alters one text or the seq, apart from the first, which repeats the event
  // unchanged, and the last, which alters what is not text. Adding 512 turns seq 9 into 521, a
  // number with the same low nine bits, so a lookup by those bits alone would confuse the two. The
  // lambdas capture nothing and therefore convert to the plain function pointer in Case.
  const Case cases[] = {
      {"nothing", [](services::BoolCheckEvent&) {}},
      {"seq", [](services::BoolCheckEvent& c) { c.seq += 512; }},
      {"id", [](services::BoolCheckEvent& c) { c.id = "IGNTC_stop"; }},
      {"code", [](services::BoolCheckEvent& c) { c.code = "05010"; }},
      {"category", [](services::BoolCheckEvent& c) { c.category = kRefused; }},
      {"description", [](services::BoolCheckEvent& c) { c.description = "q\"\x01"; }},
      {"value and round", [](services::BoolCheckEvent& c) { c.value = !c.value, c.round = 7; }},
  };
  for (const Case& test : cases) {
    // Sending the first event again before each change also proves the way back: after a case has
    // written other texts under seq 9, the original ones must reappear.
    sink_.Emit(first);
    EXPECT_EQ(Line(), services::EventJson(first)) << test.changed;
    services::BoolCheckEvent next = first;
    test.change(next);
    sink_.Emit(next);
    EXPECT_EQ(Line(), services::EventJson(next)) << test.changed;
  }
}

TEST_F(JsonLinesSinkTest, AnalogCheckHasNoCodeAndANumberThatReadsBackExactly) {
  // The set includes 0.1, which has no exact binary form, a very small number and 3.4e38, close to
  // the largest float. The text may have any number of digits as long as the parsed double, cast
  // to float, equals the value sent.
  const float values[] = {230.0F, 0.1F, -12.5F, 1e-7F, 3.4e38F, 27.35F};
  for (const float value : values) {
    sink_.Emit(services::AnalogCheckEvent{1, 4, 3, "IGNTC_battery", kRunning, value});
    const std::string line = Line();
    ExpectKeys(line, {"event", "time", "device", "round", "seq", "id", "description", "value"});
    const Json::Value number = Parse(line)["value"];
    ASSERT_TRUE(number.isDouble()) << line;
    EXPECT_EQ(static_cast<float>(number.asDouble()), value) << line;
  }
  sink_.Emit(services::AnalogCheckEvent{1, 4, 3, "IGNTC_battery", "", 230.0F});
  // A whole number keeps its fraction, 230.0 and not 230. The brace in the pattern shows that
  // value is the last key.
  EXPECT_NE(Line().find("\"value\":230.0}"), std::string::npos);
}

// JSON has no notation for NaN or infinity, and strict parsing would refuse them, so the key stays
// and its value is null.
TEST_F(JsonLinesSinkTest, NonFiniteNumbersAreNull) {
  sink_.Emit(services::AnalogCheckEvent{1, 1, 1, "a", "", std::numeric_limits<float>::quiet_NaN()});
  EXPECT_TRUE(Parse(Line())["value"].isNull());
  sink_.Emit(services::AnalogCheckEvent{1, 1, 1, "a", "", std::numeric_limits<float>::infinity()});
  EXPECT_TRUE(Parse(Line())["value"].isNull());
}

TEST_F(JsonLinesSinkTest, ValuesKeepTheirOrderAndARefusalIsItsMessage) {
  // What only the console shows stays out of the line.
  rtu::Counters counters;
  counters.requests_sent = 9;
  // The extra list with kRunning and the counters are filled in so that ExpectKeys would notice if
  // either added a key.
  sink_.Emit(services::ValuesEvent{2,
                                   5,
                                   {{"Gen_V_L1_N", 230.5F}, {"Gen_A_L1", 12.0F}, {"RPM", kRefused}},
                                   {kRunning},
                                   counters});
  const std::string line = Line();
  ExpectKeys(line, {"event", "time", "device", "round", "values", "units"});
  const Json::Value object = Parse(line);
  EXPECT_EQ(object["event"].asString(), "values");
  EXPECT_EQ(object["round"].asUInt64(), 5U);
  const Json::Value& values = object["values"];
  EXPECT_EQ(values.size(), 3U);
  EXPECT_EQ(values["Gen_V_L1_N"].asFloat(), 230.5F);
  EXPECT_EQ(values["Gen_A_L1"].asFloat(), 12.0F);
  EXPECT_EQ(values["RPM"].asString(), kRefused);
  // The parsed object sorts its members, so the order of the values can be seen only in the line
  // itself. The first hit for a name lies in values, as units comes later.
  EXPECT_LT(line.find("Gen_V_L1_N"), line.find("Gen_A_L1"));
  EXPECT_LT(line.find("Gen_A_L1"), line.find("RPM"));
}

// The same alarm is sent raised and then cleared, and the two must differ in the text of state. No
// profile is set here, yet kind and label are still among the keys. The level is set as well and
// must not appear.
TEST_F(JsonLinesSinkTest, AlarmSaysRaisedOrCleared) {
  for (const bool raised : {true, false}) {
    rule_value change;
    change.id = "IGNTC_alarm_7";
    change.code = "A07";
    change.category = "alarm";
    change.description = kRunning;
    change.value = raised ? 1.0F : 0.0F;
    change.level = raised ? 1 : 0;
    change.seq = 44;
    change.state = raised;
    sink_.Emit(services::AlarmEvent{9, 3, change});
    const std::string line = Line();
    ExpectKeys(line, {"event", "time", "device", "round", "id", "code", "category", "description",
                      "seq", "state", "value", "kind", "label"});
    const Json::Value object = Parse(line);
    EXPECT_EQ(object["event"].asString(), "alarm");
    EXPECT_EQ(object["device"].asUInt(), 9U);
    EXPECT_EQ(object["id"].asString(), "IGNTC_alarm_7");
    EXPECT_EQ(object["code"].asString(), "A07");
    EXPECT_EQ(object["description"].asString(), kRunning);
    EXPECT_EQ(object["seq"].asInt(), 44);
    EXPECT_EQ(object["state"].asString(), raised ? "raised" : "cleared");
  }
}

// The profile adds what the controller's own words do not say, after the
// fields readers already take: an alarm's kind and English label, the units.
TEST(JsonLinesSinkProfile, AlarmsCarryKindAndLabelAndValuesTheirUnits) {
  profile::DeviceProfile genset;
  // The first string of each entry is the name that a ValuesEvent uses, and the third is its unit.
  // Count has an empty unit on purpose.
  genset.values = {{"Gen_V_L1_N", "gen_v_l1_n", "V", "Generator voltage L1-N"},
                   {"Count", "count", "", "Starts"}};
  genset.point_labels = {{"igntc_0", "Engine started"}, {"overspeed", "Overspeed"}};
  genset.status_points = {"igntc_0"};
  TempDir dir;
  const std::string path = dir.File("events.jsonl");
  {
    services::OutputFile out(path);
    // The lambda refers to genset, which must therefore outlive the sink. It returns a null
    // pointer for a device other than 1, which stands for a device without a profile.
    JsonLinesSink sink(
        out, {[&genset](unsigned device) { return device == 1 ? &genset : nullptr; }, {}});
    const auto alarm = [&sink](unsigned device, const std::string& id) {
      rule_value change;
      change.id = id;
      change.state = true;
      sink.Emit(services::AlarmEvent{device, 1, change});
    };
    alarm(1, "igntc_0");
    alarm(1, "overspeed");
    alarm(1, "unlisted");
    alarm(2, "igntc_0");  // a device without a profile
    sink.Emit(services::ValuesEvent{
        1, 1, {{"Gen_V_L1_N", 230.5F}, {"Count", 3.0F}, {"Other", kRefused}}, {}, {}});
    sink.Flush();
    ASSERT_TRUE(out.Drain(std::chrono::seconds(5)));
  }
  const std::vector<std::string> lines = Lines(ReadBytes(path));
  ASSERT_EQ(lines.size(), 5U);
  // In the order sent: listed as a status point, labelled but not a status point, absent from the
  // profile, and known only to the profile of another device. The last two fall back to kind alarm
  // and an empty label.
  const struct {
    const char* kind;
    const char* label;
  } alarms[] = {{"status", "Engine started"}, {"alarm", "Overspeed"}, {"alarm", ""}, {"alarm", ""}};
  for (std::size_t i = 0; i < 4; ++i) {
    const Json::Value object = Parse(lines[i]);
    EXPECT_EQ(object["kind"].asString(), alarms[i].kind) << lines[i];
    EXPECT_EQ(object["label"].asString(), alarms[i].label) << lines[i];
    EXPECT_GT(lines[i].find("\"kind\""), lines[i].find("\"value\"")) << "added last";
  }
  const Json::Value values = Parse(lines[4]);
  EXPECT_EQ(values["values"]["Gen_V_L1_N"].asFloat(), 230.5F) << "values stay numbers";
  EXPECT_EQ(values["units"]["Gen_V_L1_N"].asString(), "V");
  // Count has an empty unit in the profile and Other is not in the profile at all; both read as an
  // empty string, so units has an entry for each of the three values.
  EXPECT_EQ(values["units"]["Count"].asString(), "");
  EXPECT_EQ(values["units"]["Other"].asString(), "");
  EXPECT_EQ(values["units"].size(), 3U);
}

TEST_F(JsonLinesSinkTest, HistoryCarriesRowCountAndWaiting) {
  sink_.Emit(services::HistoryEvent{4, 8, 1234, 100, 17});
  const std::string line = Line();
  ExpectKeys(line, {"event", "time", "device", "round", "row_id", "rows", "waiting"});
  const Json::Value object = Parse(line);
  EXPECT_EQ(object["event"].asString(), "history");
  EXPECT_EQ(object["row_id"].asInt64(), 1234);
  EXPECT_EQ(object["rows"].asInt64(), 100);
  EXPECT_EQ(object["waiting"].asUInt64(), 17U);
}

TEST_F(JsonLinesSinkTest, ErrorNamesItsKind) {
  using services::ErrorKind;
  // The table is not checked against the enum, so a new ErrorKind stays untested until it gets a
  // row here.
  const std::pair<ErrorKind, const char*> kinds[] = {
      {ErrorKind::kTimeout, "timeout"},     {ErrorKind::kCrc, "crc"},
      {ErrorKind::kException, "exception"}, {ErrorKind::kFrame, "frame"},
      {ErrorKind::kPort, "port"},           {ErrorKind::kPlugin, "plugin"},
      {ErrorKind::kHistory, "history"},     {ErrorKind::kMqtt, "mqtt"}};
  for (const auto& [kind, name] : kinds) {
    sink_.Emit(services::ErrorEvent{6, kind, "slave 1: " + kRefused});
    const std::string line = Line();
    ExpectKeys(line, {"event", "time", "device", "kind", "message"});
    const Json::Value object = Parse(line);
    EXPECT_EQ(object["event"].asString(), "error");
    EXPECT_EQ(object["device"].asUInt(), 6U);
    EXPECT_EQ(object["kind"].asString(), name);
    EXPECT_EQ(object["message"].asString(), "slave 1: " + kRefused);
  }
}

// The host's own events belong to no device and carry none.
TEST_F(JsonLinesSinkTest, TheHostsOwnEventsCarryNoDevice) {
  // With std::nullopt the device key is left out altogether, rather than written as null or 0.
  sink_.Emit(services::ErrorEvent{std::nullopt, services::ErrorKind::kMqtt, "refused"});
  ExpectKeys(Line(), {"event", "time", "kind", "message"});
  sink_.Emit(services::UpstreamEvent{"mqtt://b:1883", services::UpstreamState::kRefused,
                                     "Connection Refused: not authorised.", 4, 1});
  const std::string line = Line();
  ExpectKeys(line, {"event", "time", "broker", "state", "message", "queued", "dropped"});
  const Json::Value object = Parse(line);
  EXPECT_EQ(object["event"], "upstream");
  EXPECT_EQ(object["state"], "refused");
  // The plain number is converted to a Json::Value, and comparing two of those also compares their
  // types, so "4" in quotes would fail.
  EXPECT_EQ(object["queued"], 4);
  EXPECT_EQ(object["dropped"], 1);
  sink_.Emit(
      services::UpstreamEvent{"mqtt://b:1883", services::UpstreamState::kConnected, "", 0, 1});
  // An empty message drops its key, while counts of zero are still written.
  ExpectKeys(Line(), {"event", "time", "broker", "state", "queued", "dropped"});
}

// A named device's events end with its name; a device without one and the
// host's own events are written as before.
TEST(JsonLinesNames, ANamedDevicesEventsEndWithItsName) {
  TempDir dir;
  const std::string path = dir.File("named.jsonl");
  services::OutputFile out(path);
  const std::string name = "\xE5\x8C\x97 genset \"A\"";  // 北 genset "A"
  // The null function means that no device has a profile; names work independently of profiles.
  // Device 4, used below, has no entry in the name map.
  JsonLinesSink sink(out, {nullptr, {{3, name}}});
  services::StateEvent state;
  state.device = 3;
  sink.Emit(state);
  sink.Emit(services::ErrorEvent{3U, services::ErrorKind::kTimeout, "timeout"});
  // The last member, waiting, is not given here, but its key is still expected in the line.
  sink.Emit(services::HistoryEvent{3, 1, 7, 1});
  state.device = 4;
  sink.Emit(state);
  sink.Emit(services::ErrorEvent{std::nullopt, services::ErrorKind::kMqtt, "refused"});
  sink.Flush();
  ASSERT_TRUE(out.Drain(std::chrono::seconds(5)));
  const std::vector<std::string> lines = Lines(ReadBytes(path));
  ASSERT_EQ(lines.size(), 5U);
  ExpectKeys(lines[0], {"event", "time", "device", "state", "name"});
  ExpectKeys(lines[1], {"event", "time", "device", "kind", "message", "name"});
  ExpectKeys(lines[2], {"event", "time", "device", "round", "row_id", "rows", "waiting", "name"});
  // The closing brace is part of the tail, so name must be the very last key, with its quotes
  // escaped and its Chinese character unescaped. The raw string holds that character itself and
  // name holds its bytes, so the two agree when the source is compiled as UTF-8.
  const std::string tail = R"(,"name":"北 genset \"A\""})";
  EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
  EXPECT_EQ(Parse(lines[1])["name"], name);
  ExpectKeys(lines[3], {"event", "time", "device", "state"});
  ExpectKeys(lines[4], {"event", "time", "kind", "message"});
}

// A fixed local zone for the duration of a test.
class LocalZone {
 public:
  // TZ belongs to the whole process, so tests using this class must not overlap with other threads
  // that read local time. The old value is copied into a string because the pointer from getenv
  // may become invalid once setenv runs.
  explicit LocalZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
      old_ = old;
    }
    setenv("TZ", zone, 1);
    tzset();
  }
  // An unset TZ is restored by unsetting it, since an empty TZ is not the same as none. tzset
  // makes the C library read the variable again.
  ~LocalZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// 2026-12-18T19:31:05.123Z plus extra milliseconds.
services::WallTime At(long long extra_ms = 0) {
  // Negative offsets work too: At(-5000) is 19:31:00.123Z.
  return services::WallTime(std::chrono::milliseconds(1797622265123LL + extra_ms));
}

TEST_F(JsonLinesSinkTest, TimeIsLocalIsoWithMillisecondsAndOffsetRightAfterEvent) {
  const struct {
    const char* zone;
    long long extra_ms;
    const char* time;
  } cases[] = {
      {"CET-1", 0, "2026-12-18T20:31:05.123+01:00"},
      {"UTC0", 0, "2026-12-18T19:31:05.123+00:00"},
      {"NST+3:30", 0, "2026-12-18T16:01:05.123-03:30"},
      {"UTC0", 877, "2026-12-18T19:31:06.000+00:00"},
  };
  for (const auto& c : cases) {
    // The cases share one sink and the first three share one instant, so an offset remembered from
    // the previous zone would show up as a wrong time.
    LocalZone zone(c.zone);
    services::HistoryEvent event{1, 1, 1, 1};
    event.time = At(c.extra_ms);
    sink_.Emit(event);
    const std::string line = Line();
    EXPECT_EQ(line.rfind(std::string("{\"event\":\"history\",\"time\":\"") + c.time + "\",", 0), 0U)
        << c.zone << ": " << line;
  }
}

TEST_F(JsonLinesSinkTest, StateCarriesWhatApplies) {
  LocalZone zone("UTC0");
  // last_round and port_back are left unset here, and their keys must be absent instead of empty.
  // The since time lies 20 seconds before the event's own time, so a mix-up of the two would be
  // seen.
  services::StateEvent no_reply;
  no_reply.device = 4;
  no_reply.state = services::State::kNoReply;
  no_reply.since = At();
  no_reply.cycles_abandoned = 3;
  no_reply.next_try_s = 8.0;
  no_reply.time = At(20000);
  sink_.Emit(no_reply);
  std::string line = Line();
  ExpectKeys(line, {"event", "time", "device", "state", "since", "cycles_abandoned", "next_try_s"});
  Json::Value object = Parse(line);
  EXPECT_EQ(object["state"].asString(), "no reply");
  EXPECT_EQ(object["since"].asString(), "2026-12-18T19:31:05.123+00:00");
  EXPECT_EQ(object["cycles_abandoned"].asUInt(), 3U);
  EXPECT_DOUBLE_EQ(object["next_try_s"].asDouble(), 8.0);

  // The second event is a fresh object, so nothing of since, cycles_abandoned or next_try_s
  // carries over, and those three keys have to vanish.
  services::StateEvent back;
  back.device = 4;
  back.state = services::State::kCurrent;
  back.last_round = At(-5000);
  back.port_back = At(1000);
  sink_.Emit(back);
  line = Line();
  ExpectKeys(line, {"event", "time", "device", "state", "last_round", "port_back"});
  object = Parse(line);
  EXPECT_EQ(object["state"].asString(), "current");
  EXPECT_EQ(object["port_back"].asString(), "2026-12-18T19:31:06.123+00:00");
}

TEST_F(JsonLinesSinkTest, AwkwardTextStaysOnOneLineAndValid) {
  // The blanks after \x01 and \xFF matter: a hex escape takes in as many hex digits as follow, so
  // "\x01bad" would be read as one escape.
  const std::string text = std::string("say \"hi\"\\ now\nnext\tline\x01 bad\xFF end ") + kRunning;
  sink_.Emit(services::ErrorEvent{1, services::ErrorKind::kPlugin, text});
  const std::string line = Line();
  // 0xFF cannot occur in UTF-8 and comes back as the three bytes of U+FFFD, the replacement
  // character. The rest returns unchanged, including the newline, which must have been escaped or
  // Line would have counted two lines.
  EXPECT_EQ(Parse(line)["message"].asString(),
            std::string("say \"hi\"\\ now\nnext\tline\x01 bad\xEF\xBF\xBD end ") + kRunning);
}

TEST(JsonLinesFile, AppendsEachLineToWhatTheFileHeld) {
  TempDir dir;
  const std::string path = dir.File("events.jsonl");
  // The old content ends with a newline, so the first new event starts on a line of its own.
  WriteBytes(path, "{\"event\":\"old\"}\n");
  services::OutputFile out(path);
  JsonLinesSink sink(out);
  sink.Emit(services::HistoryEvent{1, 1, 1, 1});
  sink.Flush();
  ASSERT_TRUE(out.Drain(std::chrono::seconds(5)));
  // A second round after Drain shows that sink and file can still be used once they have been
  // drained.
  sink.Emit(services::HistoryEvent{1, 2, 2, 2});
  sink.Flush();
  ASSERT_TRUE(out.Drain(std::chrono::seconds(5)));
  const std::vector<std::string> lines = Lines(ReadBytes(path));
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0], "{\"event\":\"old\"}");
  EXPECT_EQ(Parse(lines[2])["round"].asUInt64(), 2U);
}

TEST(JsonLinesFile, UnopenablePathIsNamed) {
  const std::string path = "/nonexistent-dir/events.jsonl";
  try {
    services::OutputFile out(path);
    // Reaching this line means the constructor did not throw. An exception of another type would
    // leave the try block and fail the test as well.
    FAIL() << "opened " << path;
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
}

}  // namespace

// Text that every writer of JSON gets wrong somewhere: quotes, backslashes,
// every control character, DEL, a slash, UTF-8 of two to four bytes, the
// line separators JavaScript dislikes, a NUL and ill-formed UTF-8 (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, 0xFF).
std::string AwkwardText() {
  std::string text = "q\"b\\s/ ";
  // This adds codes 1 to 31, newline included, so a writer that leaves one unescaped would split
  // the line. NUL is added separately below.
  for (char c = 1; c < 0x20; ++c) {
    text += c;
  }
  text += '\x7F';
  text +=
      std::string(1, '\0') + " \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA5 \xE2\x80\xA8\xE2\x80\xA9 ";
  text += "\x80 \xE2\x82 \xC0\x80 \xED\xA0\x80 \xFF end";
  return text;
}

// One event of every kind and shape, at fixed times around a change to summer time.
std::vector<services::Event> GoldenEvents() {
  // The order and content of this list are tied to the golden file line by line, so a change here
  // needs the same change there. It makes 29 events, which the golden test sends twice, for 58
  // lines.
  const std::string awkward = AwkwardText();
  // 2026-03-29T00:59:59.998Z, a millisecond before clocks go forward in CET.
  const auto at = [](long long ms) {
    // Under the golden test's zone, at(1) reads 01:59:59.999+01:00 and at(2) reads
    // 03:00:00.000+02:00.
    return services::WallTime(std::chrono::milliseconds(1774745999998LL + ms));
  };
  std::vector<services::Event> events;
  services::PublishEvent publish{1, 1, 5077, {0x00, 0x01, 0x7F, 0x80, 0xAB, 0xFF}};
  publish.time = at(0);
  events.emplace_back(publish);
  services::BoolCheckEvent check{1, 1, 65535, awkward, "0x0101", kRunning, awkward, false};
  check.time = at(1);
  events.emplace_back(check);
  // The list already holds a copy of the event, so the same object can be altered and added again.
  check.value = true;
  check.time = at(2);  // the first millisecond of summer time
  events.emplace_back(check);
  // Chosen for number formatting: a negative zero, 1e-45, which becomes the smallest positive
  // float, 16777216, which is 2 to the power of 24, and values that need an exponent or rounding.
  // The last three are not finite.
  const float numbers[] = {230.0F,
                           0.1F,
                           -0.0F,
                           -12.5F,
                           1e-7F,
                           1e-45F,
                           3.4e38F,
                           16777216.0F,
                           1e20F,
                           123456.789F,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
  // Thirteen numbers take seq from -3 to 9, so negative, zero and positive values are written.
  int seq = -3;
  for (const float number : numbers) {
    services::AnalogCheckEvent analog{1, 1, seq++, "IGNTC_battery", awkward, number};
    analog.time = at(999);
    events.emplace_back(analog);
  }
  // The names are keys of a JSON object, so the awkward text must be escaped there too, and an
  // empty name is a legal key.
  services::ValuesEvent values{1, 1, {{"RPM", 1500.0F}, {awkward, awkward}, {"", 0.5F}}, {}, {}};
  values.time = at(1002);
  events.emplace_back(values);
  services::ValuesEvent none{2, 18446744073709551615ULL, {}, {}, {}};
  // Sixty times 365 days back is 1966-04-13T00:59:59.998Z. The millisecond count is negative and
  // its remainder by 1000 is -2 in C++, while the fraction to write is .998, so the seconds have
  // to be rounded down and not towards zero.
  none.time = at(-86400000LL * 365 * 60);  // before 1970
  events.emplace_back(none);
  for (const bool raised : {true, false}) {
    rule_value change;
    change.id = awkward;
    change.code = "A07";
    change.category = kRunning;
    change.description = awkward;
    change.value = raised ? 1.0F : 0.0F;
    change.seq = 44;
    change.state = raised;
    services::AlarmEvent alarm{1, 1, change};
    // This steps back from summer time to a moment before the change, so an offset kept from the
    // previous event would be wrong.
    alarm.time = at(-1);
    events.emplace_back(alarm);
  }
  // The smallest 64-bit number is written as a subtraction because 9223372036854775808 does not
  // fit a long long before the minus sign is applied.
  services::HistoryEvent history{1, 1, -9223372036854775807LL - 1, 9223372036854775807LL};
  history.time = at(3600000);
  events.emplace_back(history);
  services::ErrorEvent error{std::nullopt, services::ErrorKind::kMqtt, awkward};
  error.time = at(-1);  // back to winter time
  events.emplace_back(error);
  // The largest 32-bit device number together with an empty message.
  services::ErrorEvent device_error{4294967295U, services::ErrorKind::kTimeout, ""};
  device_error.time = at(2);
  events.emplace_back(device_error);
  services::StateEvent no_reply;
  no_reply.device = 3;
  no_reply.state = services::State::kNoReply;
  no_reply.since = at(-5000);
  no_reply.last_round = at(-60000);
  no_reply.cycles_abandoned = 7;
  no_reply.next_try_s = 0.25;
  no_reply.time = at(5000);
  events.emplace_back(no_reply);
  services::StateEvent port_back;
  port_back.device = 3;
  port_back.state = services::State::kPortLost;
  // An infinite wait checks a double that JSON cannot express, in addition to the floats above.
  port_back.next_try_s = std::numeric_limits<double>::infinity();
  port_back.port_back = at(7);
  port_back.time = at(8);
  events.emplace_back(port_back);
  for (const auto state : {services::State::kNoData, services::State::kStale}) {
    services::StateEvent plain;
    // The device and the optional fields keep their defaults, which gives the shortest form of a
    // state line.
    plain.state = state;
    plain.time = at(9);
    events.emplace_back(plain);
  }
  // A full set with message and the largest unsigned 64-bit dropped count; the next event has an
  // empty message and zero counts.
  services::UpstreamEvent down{"mqtt://b:1883", services::UpstreamState::kDown, awkward, 12,
                               18446744073709551615ULL};
  down.time = at(10);
  events.emplace_back(down);
  services::UpstreamEvent connected{"mqtt://[::1]:1883", services::UpstreamState::kConnected, "", 0,
                                    0};
  connected.time = at(11);
  events.emplace_back(connected);
  return events;
}

// A profile for device 1 of the golden events: the awkward point is a
// labelled state, and the values have units (awkward text for one).
profile::DeviceProfile GoldenProfile() {
  const std::string awkward = AwkwardText();
  profile::DeviceProfile genset;
  // AwkwardText returns the same bytes on each call, so these names match those in the events. The
  // value with the empty name is missing here and is thus one that the profile does not know.
  genset.values = {{"RPM", "rpm", "rpm", "Engine speed"}, {awkward, "x", awkward, awkward}};
  genset.point_labels = {{awkward, awkward}};
  genset.status_points = {awkward};
  return genset;
}

// The lines are what devhost has always written, byte for byte: every event
// first without a profile or names, then again with a profile for device 1
// and names for devices 1 and 3.
TEST_F(JsonLinesSinkTest, EveryKindOfEventIsWrittenAsTheGoldenFileHoldsIt) {
  // The zone string carries its own rules: summer time from the last Sunday in March at 02:00 to
  // the last Sunday in October at 03:00. It needs no zone database, and the object must live until
  // the events are written.
  LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const profile::DeviceProfile genset = GoldenProfile();
  // This sink shares out_ with the fixture's sink_, so the lines of both end up in one file. The
  // lambda refers to genset, which is declared first and so outlives it.
  JsonLinesSink detailed(out_,
                         {[&genset](unsigned device) { return device == 1 ? &genset : nullptr; },
                          {{1, AwkwardText()}, {3, kRunning}}});
  for (services::EventSink* sink :
       {static_cast<services::EventSink*>(&sink_), static_cast<services::EventSink*>(&detailed)}) {
    for (const services::Event& event : GoldenEvents()) {
      sink->Emit(event);
    }
    // Flushing one sink before the other starts keeps the two halves of the file in order.
    sink->Flush();
  }
  ASSERT_TRUE(out_.Drain(std::chrono::seconds(5)));
  const char* root = std::getenv("IGNTC_SOURCE_DIR");
  // Without the environment variable the path is relative to the current directory, so the test
  // then has to run from the top of the source tree.
  const std::string golden_path =
      std::string(root != nullptr ? root : ".") + "/tests/services/data/json_lines.golden";
  const std::vector<std::string> golden = Lines(ReadBytes(golden_path));
  const std::vector<std::string> written = Lines(ReadBytes(path_));
  ASSERT_FALSE(golden.empty()) << golden_path;
  // The sizes are checked first because the loop below indexes both lists by the golden one's
  // length.
  ASSERT_EQ(written.size(), golden.size());
  for (std::size_t i = 0; i < golden.size(); ++i) {
    EXPECT_EQ(written[i], golden[i]) << "line " << i + 1;
  }
}
