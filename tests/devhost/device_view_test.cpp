/*
 * Checks how device data becomes text: the block of lines that ScreenBlock builds from a
 * DeviceView, and the log or screen that ConsoleSink writes from events. The block tests fill the
 * view's fields themselves and search the joined lines. The sink tests emit events into an
 * OutputFile, wait until it has drained and search what is read back from disk; there the order of
 * events matters, because what a values event prints depends on the state and alarms emitted
 * before it. The other tests pin column fitting, the window of counter samples and the escaping of
 * control characters.
 */
#include "view/device_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "small_profile.h"
#include "temp_dir.h"
#include "view/console_sink.h"
#include "view/printable_text.h"
#include "view/text_layout.h"

namespace {

using view::DeviceView;
using view::FitColumns;
using view::ScreenBlock;

// Each character takes three bytes in UTF-8 and two columns on a terminal, so this text is 6
// bytes, 2 characters and 4 columns. Code that mixes up these counts gives a visibly different
// result.
const std::string kOverspeed = "\xE8\xB6\x85\xE9\x80\x9F";                        // 超速
const std::string kBattery = "\xE7\x94\xB5\xE6\xB1\xA0\xE7\x94\xB5\xE5\x8E\x8B";  // 电池电压

// Adds labels to the small profile and makes "run" a status point, which is why it shows up under
// status while the other two points show up as alarms.
profile::DeviceProfile Profile() {
  profile::DeviceProfile profile = SmallProfile();
  profile.point_labels = {
      {"run", "Engine started"}, {"over", "Overspeed"}, {"IGNTC_battery", "Battery voltage"}};
  profile.status_points = {"run"};
  return profile;
}

// The last line gets its newline as well, so a test can pin a text to the end of any line by
// searching for it with "\n" behind it.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

class ScreenBlockTest : public ::testing::Test {
 protected:
  // Everything a current device could show is filled in, but the state is left for each test to
  // set before it draws. The flag beside an alarm's text marks a limit of the host: true for the
  // battery, false for the overspeed. The view keeps a pointer to profile_, which is declared
  // before it and so outlives it.
  ScreenBlockTest() {
    view_.name = {"device 4", "device 4 (/dev/ttyUSB0 slave 3)"};
    view_.profile = &profile_;
    view_.values = {{"Speed", "1500 rpm"}, {"Load", "40 %"}};
    view_.alarms = {{"over", {kOverspeed, false}}, {"IGNTC_battery", {kBattery, true}}};
    view_.status_on = {"run"};
    view_.round = 5;
    view_.last_round = services::WallTime(std::chrono::seconds(1797622265));
  }

  profile::DeviceProfile profile_ = Profile();
  DeviceView view_;
};

TEST_F(ScreenBlockTest, WithoutCurrentDataShowsNoValuesStatusOrAlarms) {
  const services::State conditions[] = {services::State::kNoData, services::State::kStale,
                                        services::State::kNoReply, services::State::kPortLost};
  for (const services::State condition : conditions) {
    view_.state.state = condition;
    const std::string block = Joined(ScreenBlock(view_, 80));
    SCOPED_TRACE(block);
    EXPECT_NE(block.find(std::string("state       ") + services::StateName(condition)),
              std::string::npos);
    EXPECT_NE(block.find("(no current data: values are not shown)"), std::string::npos);
    // The view still holds all of these, so only its state can keep them off the block.
    for (const char* hidden : {"1500", "Speed", "Engine started", "Overspeed", "alarms"}) {
      EXPECT_EQ(block.find(hidden), std::string::npos) << hidden;
    }
  }
}

// A lost port or link says when it is tried again, in tenths while the try
// is near, and the block keeps its height with it.
TEST_F(ScreenBlockTest, ALostPortSaysTheNextTryWithinTheBlocksHeight) {
  view_.state.state = services::State::kPortLost;
  view_.state.since = services::WallTime(std::chrono::seconds(1797622265));
  // Measured with the loss time set but no next try. The try has to join a line that is already
  // there, since an extra line would change the height and shift what is drawn below.
  const std::size_t height = ScreenBlock(view_, 80).size();
  // A near try keeps one decimal, so 0.84 shows as 0.8, while 16.0 shows as plain 16.
  const struct {
    double next_try_s;
    const char* shown;
  } cases[] = {{0.84, ", next try in 0.8 s"}, {16.0, ", next try in 16 s"}};
  for (const auto& c : cases) {
    view_.state.next_try_s = c.next_try_s;
    const std::vector<std::string> lines = ScreenBlock(view_, 80);
    const std::string block = Joined(lines);
    EXPECT_NE(block.find(std::string(c.shown) + "\n"), std::string::npos) << block;
    EXPECT_EQ(lines.size(), height) << block;
  }
}

TEST_F(ScreenBlockTest, CurrentShowsValuesStatusApartAndMarksTheHostsLimit) {
  view_.state.state = services::State::kCurrent;
  const std::string block = Joined(ScreenBlock(view_, 80));
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // block begins with the title line.
  EXPECT_EQ(block.rfind(view_.name.title + "\n", 0), 0U) << block;
  EXPECT_NE(block.find("Speed 1500 rpm"), std::string::npos) << block;
  EXPECT_NE(block.find("Load 40 %"), std::string::npos) << block;
  EXPECT_NE(block.find("status      Engine started\n"), std::string::npos) << block;
  // The controller's text with the English label; the host's limit marked as such.
  EXPECT_NE(block.find(kOverspeed + " (Overspeed)"), std::string::npos) << block;
  EXPECT_NE(block.find(kBattery + " (Battery voltage) [host limit]"), std::string::npos) << block;
  EXPECT_EQ(block.find(kOverspeed + " (Overspeed) [host limit]"), std::string::npos) << block;
}

TEST_F(ScreenBlockTest, EveryLineFitsAndALongErrorWrapsWhole) {
  view_.state.state = services::State::kCurrent;
  // This title is 81 columns wide, one more than the screen, so it cannot pass through unchanged.
  view_.name.title =
      "device 4 (/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 slave 3)";
  view_.last_error =
      "20:31:05.123 timeout: gave up reading 6 registers from 12 of slave 3, attempt 3";
  const std::vector<std::string> lines = ScreenBlock(view_, 80);
  for (const std::string& line : lines) {
    // FitColumns gives back a text that already fits as it was, so equality means at most 80
    // columns. Comparing line.size() would count bytes and reject lines with wide characters that
    // do fit.
    EXPECT_EQ(FitColumns(line, 80), line) << "wider than 80 columns: " << line;
  }
  const std::string block = Joined(lines);
  // The message is broken between "slave" and "3", and the rest follows on a line of its own
  // behind at least one space. Both halves are looked for, so an error that was cut instead of
  // wrapped fails here.
  EXPECT_NE(block.find("of slave\n"), std::string::npos) << block;
  EXPECT_NE(block.find(" 3, attempt 3\n"), std::string::npos) << block;
}

TEST(FitColumns, CountsWideCharactersTwice) {
  // The overspeed text with "x" needs 5 columns. At width 4 the "x" goes; at width 3 the second
  // character would end in column 4, so it is dropped whole and one column stays unused. The
  // degree sign is written as a literal apart from the "C", because C is a hex digit and would be
  // read as part of the escape before it.
  const struct {
    std::string text;
    std::size_t width;
    std::string fitted;
  } cases[] = {
      {"abcdef", 4, "abcd"},
      {"ab", 80, "ab"},
      {kOverspeed + "x", 4, kOverspeed},
      {kOverspeed + "x", 3, "\xE8\xB6\x85"},  // never half a character
      {"\xC2\xB0"
       "C",
       2,
       "\xC2\xB0"
       "C"},  // ° takes one column
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitColumns(c.text, c.width), c.fitted) << c.text << " in " << c.width;
  }
}

TEST(DeviceViewSamples, KeepAMinuteForTheLastMinutesCounters) {
  DeviceView view;
  const services::WallTime start(std::chrono::seconds(1797622265));
  rtu::Counters counters;
  // Takes 91 samples, at seconds 0 to 90, with the counter growing by 9 a second. After the last
  // one the oldest sample kept is second 30, so the difference is 810 - 270 = 540, which is 60
  // times 9.
  for (int second = 0; second <= 90; ++second) {
    counters.requests_sent = static_cast<std::uint64_t>(second) * 9;
    view.Sample(start + std::chrono::seconds(second), counters);
  }
  ASSERT_FALSE(view.samples.empty());
  EXPECT_EQ(view.samples.front().at, start + std::chrono::seconds(30));
  EXPECT_EQ(
      view.samples.back().counters.requests_sent - view.samples.front().counters.requests_sent,
      60U * 9U);
}

}  // namespace

namespace {

// The log as the sink writes it, from events of one device.
class ConsoleLogTest : public ::testing::Test {
 protected:
  // The sink is already built when this body runs, so the labels in the log show that it sees
  // profiles assigned after its construction.
  ConsoleLogTest() { profiles_.Assign(4, profile_); }

  // What the sink wrote so far, once its writer has caught up.
  std::string Log() {
    EXPECT_TRUE(out_.Drain(std::chrono::seconds(5)));
    return ReadBytes(path_);
  }

  rule_value Change(const std::string& id, const std::string& code, const std::string& text,
                    bool raised) {
    rule_value change;
    change.id = id;
    change.code = code;
    change.description = text;
    change.state = raised;
    return change;
  }

  // Members are built in this order and destroyed in reverse: the path needs the directory, the
  // output file needs the path, and the sink needs both the file and the profiles. Moving one
  // above what it uses would hand it an object not yet built.
  profile::DeviceProfile profile_ = Profile();
  hosting::DeviceProfiles profiles_{"unused"};
  TempDir dir_;
  std::string path_ = dir_.File("view.log");
  services::OutputFile out_{path_};
  view::ConsoleSink sink_{out_,
                          profiles_,
                          {{4, {"device 4", "device 4 (/dev/ttyUSB0 slave 3)"}}},
                          view::ViewMode::kLog,
                          [] { return serial::TerminalSize{}; }};
};

TEST_F(ConsoleLogTest, RoundsAreShownOnlyWhileCurrentAndAlarmsSayWhoseTheyAre) {
  services::StateEvent state;
  state.device = 4;
  sink_.Emit(state);
  // Values before any record (an abandoned first cycle) show nothing read.
  sink_.Emit(services::ValuesEvent{4, 0, {{"Speed", 0.0F}}, {}, {}});
  EXPECT_EQ(Log().find("values:"), std::string::npos) << Log();

  sink_.Emit(services::PublishEvent{4, 1, 5077, {}});
  sink_.Emit(services::AlarmEvent{4, 1, Change("run", "05009", "run", true)});
  sink_.Emit(services::AlarmEvent{4, 1, Change("over", "05024", kOverspeed, true)});
  sink_.Emit(services::AlarmEvent{4, 1, Change("IGNTC_battery", "", kBattery, true)});
  // The three alarm events came before this, while no data was current. The status and alarms
  // lines checked below rely on what the sink kept of them, and they list the battery before the
  // overspeed although it was raised later.
  state.state = services::State::kCurrent;
  sink_.Emit(state);
  sink_.Emit(services::ValuesEvent{4, 1, {{"Speed", 1500.0F}}, {}, {}});
  const std::string log = Log();
  EXPECT_NE(log.find("device 4 (/dev/ttyUSB0 slave 3) status raised: run (Engine started)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("alarm raised: " + kOverspeed + " (Overspeed)"), std::string::npos) << log;
  EXPECT_NE(log.find("host limit raised: " + kBattery + " (Battery voltage)"), std::string::npos)
      << log;
  EXPECT_NE(log.find("values: Speed 1500 rpm"), std::string::npos) << log;
  EXPECT_NE(log.find("status: Engine started"), std::string::npos) << log;
  // By point id.
  EXPECT_NE(log.find("alarms: " + kBattery + " (Battery voltage) [host limit]; " + kOverspeed +
                     " (Overspeed)\n"),
            std::string::npos)
      << log;

  // Stale: the refused values of a later cycle are not shown as a round.
  state.state = services::State::kStale;
  sink_.Emit(state);
  // Taken after the stale event was written, so that event's own output does not count and the
  // remainder is exactly what the values event added.
  const std::size_t before = Log().size();
  sink_.Emit(services::ValuesEvent{4, 1, {{"Speed", std::string("refused")}}, {}, {}});
  EXPECT_EQ(Log().substr(before), "");
}

// The broker link belongs to the host: its lines name no device.
TEST_F(ConsoleLogTest, TheBrokerLinkAndTheHostsOwnErrorsHaveLinesOfTheirOwn) {
  sink_.Emit(services::UpstreamEvent{"mqtt://broker:1883", services::UpstreamState::kDown,
                                     "connection lost: The connection was lost.", 12, 3});
  // Without a device number the error belongs to the host, and its line starts with "devhost"
  // where a device's name would stand.
  sink_.Emit(services::ErrorEvent{std::nullopt, services::ErrorKind::kMqtt,
                                  "mqtt://broker:1883: refused"});
  // The detail is empty this time, so the line has no colon and text after "connected". The drop
  // count stays in the line even with an empty queue.
  sink_.Emit(
      services::UpstreamEvent{"mqtt://broker:1883", services::UpstreamState::kConnected, "", 0, 3});
  const std::string log = Log();
  EXPECT_NE(log.find(" upstream mqtt://broker:1883 down: connection lost: The connection was lost. "
                     "(12 queued, 3 dropped)\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" devhost mqtt: mqtt://broker:1883: refused\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" upstream mqtt://broker:1883 connected (0 queued, 3 dropped)\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("device 4"), std::string::npos) << log;
}

TEST(Printable, EscapesControlsAndWhatIsNoUtf8) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"/dev/ttyUSB0 " + kOverspeed, "/dev/ttyUSB0 " + kOverspeed},
      {"a\x1b[2Jb", "a\\x1b[2Jb"},
      {"title\x1b]0;x\x07", "title\\x1b]0;x\\x07"},
      {"line\r\nnext\tcell\x7f", "line\\x0d\\x0anext\\x09cell\\x7f"},
      {"c1 \xc2\x9b"
       "31m",
       "c1 \\u009b31m"},  // CSI as a UTF-8 character
      {"raw \x9b"
       "31m \xe8\xb6",
       "raw \\x9b31m \\xe8\\xb6"},  // no UTF-8; cut short
      {"\xc2\xa0 nbsp", "\xc2\xa0 nbsp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(view::Printable(c.text), c.shown) << c.shown;
  }
}

// Nothing of a port name or a message reaches the terminal as a sequence of
// its own, on the log or the screen; the screen keeps its own sequences.
TEST(ConsoleView, PrintsPortNamesAndMessagesEscaped) {
  const profile::DeviceProfile profile = Profile();
  hosting::DeviceProfiles profiles("unused");
  profiles.Assign(1, profile);
  const std::string name = "device 1 (/tmp/\x1b]0;owned\x07\x1b[2J slave 1)";
  for (const view::ViewMode mode : {view::ViewMode::kLog, view::ViewMode::kScreen}) {
    TempDir dir;
    services::OutputFile out(dir.File("view"));
    {
      // The inner scope destroys the sink before the output is drained, so anything it writes on
      // its way out is in the file too. The output is declared outside because the sink writes to
      // it until then.
      view::ConsoleSink sink(out, profiles, {{1, {"device 1", name}}}, mode,
                             [] { return serial::TerminalSize{}; });
      services::StateEvent state;
      state.device = 1;
      state.state = services::State::kPortLost;
      sink.Emit(state);
      sink.Emit(services::ErrorEvent{1, services::ErrorKind::kPort,
                                     "lost \xc2\x9b"
                                     "31m\r\n"});
    }
    ASSERT_TRUE(out.Drain(std::chrono::seconds(5)));
    std::string shown = ReadBytes(dir.File("view"));
    // The escaped spelling has to be found before the sink's own sequences are stripped: a raw
    // clear-screen from the port name would match that pattern, be removed with them and go
    // unnoticed.
    EXPECT_NE(shown.find("/tmp/\\x1b]0;owned\\x07\\x1b[2J slave 1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("lost \\u009b31m\\x0d\\x0a"), std::string::npos) << shown;
    // The console's own: cursor moves, clears, the alternate screen, the cursor shown or hidden.
    shown = std::regex_replace(shown, std::regex("\x1b\\[[0-9;?]*[HJKhl]"), "");
    // The stripping covers just sequences ending in H, J, K, h or l. An escape character still
    // left comes from the name or the message, or from a new kind of sequence in the sink, for
    // which the pattern would have to be widened.
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\r'), std::string::npos) << shown;
  }
}

}  // namespace
