// The scan's command line and its words.
#include <gtest/gtest.h>

#include "profile/profile_reader.h"
#include "scan/options.h"
#include "scan/report.h"

namespace {

using scan::Answer;
using serial::LineFormat;
using serial::Parity;

// The combinations keep the order of the command line, with the speed changing slowest and the
// stop bits fastest. Two values for each of the three options give 2 x 2 x 2 = 8 settings.
TEST(ScanOptions, ListsOfLineSettingsMakeEveryCombination) {
  const scan::ScanOptions options =
      scan::ParseScanOptions({"--port", "/dev/ttyUSB0", "--baud", "19200,9600", "--parity",
                              "none,even", "--stop-bits", "1,2", "--slave", "1-3,9"});
  EXPECT_EQ(options.slaves, (std::vector<std::uint8_t>{1, 2, 3, 9}));
  const std::vector<LineFormat> formats = scan::LineFormats(options);
  ASSERT_EQ(formats.size(), 8U);
  EXPECT_EQ(formats.front(), (LineFormat{19200, Parity::kNone, 1}));
  EXPECT_EQ(formats[1], (LineFormat{19200, Parity::kNone, 2}));
  EXPECT_EQ(formats.back(), (LineFormat{9600, Parity::kEven, 2}));

  // With only a port given, the scan covers slaves 1 to 247 at a single setting, the default
  // LineFormat, which the report tests below show as 9600 8N1.
  const scan::ScanOptions defaults = scan::ParseScanOptions({"--port", "p"});
  EXPECT_EQ(defaults.slaves.size(), 247U);
  EXPECT_EQ(scan::LineFormats(defaults), std::vector<LineFormat>{LineFormat{}});
  EXPECT_EQ(defaults.timeout, std::chrono::milliseconds(100));
}

TEST(ScanOptions, RefusesBadInputInOneLine) {
  const struct {
    std::vector<std::string> args;
    // A part of the message that names the option or the mistake, so the rest of the wording can
    // change without breaking the test.
    const char* complaint;
  } kCases[] = {
      {{}, "no port"},
      {{"--slave", "1"}, "no port"},
      {{"--port", "p", "--slave", "0"}, "--slave wants"},
      {{"--port", "p", "--slave", "2-1"}, "--slave wants"},
      {{"--port", "p", "--baud", "9600,1234"}, "--baud wants"},
      {{"--port", "p", "--baud", "9600,"}, "--baud wants"},
      {{"--port", "p", "--parity", "mark"}, "--parity wants"},
      {{"--port", "p", "--stop-bits", "3"}, "--stop-bits wants"},
      {{"--port", "p", "--timeout", "0"}, "--timeout wants"},
      {{"--port", "p", "--echo=1"}, "takes no value"},
      {{"--port"}, "needs a value"},
      {{"--port", "p", "--write"}, "unknown option --write"},
      {{"p"}, "unexpected argument"},
  };
  for (const auto& c : kCases) {
    try {
      scan::ParseScanOptions(c.args);
      // Reached only when the parser did not throw. An exception of another type is not caught
      // below and fails the test too.
      ADD_FAILURE() << "accepted: " << testing::PrintToString(c.args);
    } catch (const scan::UsageError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(c.complaint), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

TEST(ScanReport, NamesSettingsAndDurations) {
  EXPECT_EQ(scan::FormatName({9600, Parity::kNone, 1}), "9600 8N1");
  EXPECT_EQ(scan::FormatName({19200, Parity::kEven, 2}), "19200 8E2");
  EXPECT_EQ(scan::FormatName({1200, Parity::kOdd, 1}), "1200 8O1");
  using std::chrono::milliseconds;
  // Short times keep one decimal, longer ones are rounded to whole seconds, so 29.6 s reads 30 s,
  // and 250 s is split into minutes and seconds.
  EXPECT_EQ(scan::DurationText(milliseconds(420)), "0.4 s");
  EXPECT_EQ(scan::DurationText(milliseconds(29600)), "30 s");
  EXPECT_EQ(scan::DurationText(milliseconds(250000)), "4 min 10 s");
}

// 247 addresses at 9600 baud with the default time-out: the figure a user sees first.
TEST(ScanReport, PlanAndProgressSayHowLongItTakes) {
  std::vector<std::uint8_t> all;
  for (int slave = 1; slave <= 247; ++slave) {
    all.push_back(static_cast<std::uint8_t>(slave));
  }
  const scan::ScanPlan plan({LineFormat{}}, all, std::chrono::milliseconds(100));
  // 247 waits of 115.625 ms make 28.6 s, and the silences between the probes bring the total to
  // about 29 s.
  EXPECT_EQ(scan::PlanText(plan),
            "slaves 1-247 at 9600 8N1, time-out 100 ms: 247 reads, about 29 s");
  // After 200 reads the next probe is index 200, which is slave 201. The 47 waits left take 5.43
  // s, and the silences between them make it 5.6 s, so leaving those out would show here.
  EXPECT_EQ(scan::ProgressText(plan, 200),
            "9600 8N1, slave 201: 200 of 247 reads, about 5.6 s left");
}

TEST(ScanReport, AnswersReadTheEngineStateByTheProfile) {
  const profile::DeviceProfile igntc = profile::LoadProfile(IGNTC_PROFILE_PATH);
  const profile::SummaryItem* engine = scan::EngineItem(igntc);
  // Must stop the test, because a null item is valid for AnswerText and selects the plain register
  // text checked further down.
  ASSERT_NE(engine, nullptr);
  const LineFormat line{};
  EXPECT_EQ(scan::AnswerText({{line, 3}, false, 7, 0}, engine),
            "slave 3 at 9600 8N1: engine running (7)");
  EXPECT_EQ(scan::AnswerText({{line, 3}, false, 1, 0}, engine),
            "slave 3 at 9600 8N1: engine stopped (1)");
  EXPECT_EQ(scan::AnswerText({{line, 3}, false, 4, 0}, engine),
            "slave 3 at 9600 8N1: engine changing (4)");
  EXPECT_EQ(scan::AnswerText({{line, 3}, false, 7, 0}, nullptr),
            "slave 3 at 9600 8N1: register 162 = 7");
  // For a refusal the value of 0 is ignored, and the exception code is shown in place of an engine
  // state.
  EXPECT_EQ(scan::AnswerText({{line, 9}, true, 0, 2}, engine),
            "slave 9 at 9600 8N1: answers, but refuses register 162 (exception 2)");
}

TEST(ScanReport, SummaryGroupsTheAnswersBySetting) {
  const LineFormat slow{9600, Parity::kNone, 1};
  const LineFormat fast{19200, Parity::kEven, 1};
  const scan::ScanPlan plan({slow, fast}, {1, 2, 3, 4}, std::chrono::milliseconds(100));
  const std::vector<Answer> answers = {
      {{slow, 1}, false, 7, 0}, {{slow, 2}, false, 1, 0}, {{fast, 4}, true, 0, 2}};
  // The numbers after the answers are the reads done and the garbled probes. Two settings with
  // four slaves each plan 8 reads, and with no garbled probe the closing remark is left out.
  EXPECT_EQ(scan::SummaryText(plan, answers, 8, 0, std::chrono::milliseconds(900)),
            "3 answers: slaves 1,2 at 9600 8N1; slave 4 at 19200 8E1, 8 of 8 reads in 0.9 s");
  // A scan that ended early, with 5 of the 8 planned reads done. The two garbled probes are
  // mentioned although no slave answered, since they hint at a wrong line setting.
  EXPECT_EQ(scan::SummaryText(plan, {}, 5, 2, std::chrono::seconds(20)),
            "no slave answered, 5 of 8 reads in 20 s; 2 got bytes that were no reply (another "
            "line setting, or noise)");
}

}  // namespace
