// The status screen's layout: text wrapped and escaped, a device's block of
// one height whatever its state, and a screen that never outgrows its terminal.
#include "view/screen_layout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "profile/profile_reader.h"
#include "pump_profile.h"
#include "view/text_layout.h"

namespace {

using view::Columns;
using view::DeviceView;

// One character of three bytes and two columns, so a test that uses it tells a count of columns
// from one of bytes or characters.
const std::string kWide = "\xE5\x8D\x97";  // 南, two columns

// Ends the last line with a break too, so a search for "\n...\n" matches a whole line and not a
// part of one.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

TEST(Wrap, BreaksAtBlanksKeepsTheirRunsAndBreaksOnlyAWordTooLong) {
  // Widths count columns and may be filled exactly: "sent 1  recv" is 12 wide and stays whole,
  // with its double blank kept, while the blank at the break is dropped. After "at", two wide
  // characters would make 2 + 1 + 4 = 7 of 6 columns, so they move down, where they and " x" take
  // just 6. A word longer than the width is cut into full pieces, and an empty text still gives
  // one line.
  const struct {
    std::string text;
    std::size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"timeout reading 49 registers from 5951 of slave 4",
       44,
       {"timeout reading 49 registers from 5951 of", "slave 4"}},
      {"loss 9.4 %", 9, {"loss 9.4", "%"}},
      {"sent 1  recv 1  crc 0", 12, {"sent 1  recv", "1  crc 0"}},
      {"/dev/serial/by-id/usb-FTDI", 10, {"/dev/seria", "l/by-id/us", "b-FTDI"}},
      {"at " + kWide + kWide + " x", 6, {"at", kWide + kWide + " x"}},
      {"", 10, {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(view::Wrap(c.text, c.width), c.lines) << c.text << " in " << c.width;
  }
}

TEST(FixedLines, AlwaysTheCountIndentedAndSaysWhatIsLeftOut) {
  // The label takes 10 of the 20 columns. "one two" fits in the other 10, "three" would make 13,
  // and "three four" fills the second line exactly, behind 10 blanks in place of the label.
  EXPECT_EQ(view::FixedLines("  alarms  ", "one two three four", 20, 2),
            (std::vector<std::string>{"  alarms  one two", "          three four"}));
  // A text too short for the count is filled up with empty lines, which get no indent.
  EXPECT_EQ(view::FixedLines("  alarms  ", "one", 20, 2),
            (std::vector<std::string>{"  alarms  one", ""}));
  // With 8 columns left after the label, "aaa bbb" takes 7 and the ellipsis, three bytes but one
  // column, takes the last.
  EXPECT_EQ(view::FixedLines("  x ", "aaa bbb ccc ddd", 12, 1),
            (std::vector<std::string>{"  x aaa bbb\xE2\x80\xA6"}));
}

profile::DeviceProfile Profile() { return profile::ParseProfile(kPumpProfile); }

// A device as the console knows it after a few rounds, in a given state.
DeviceView Device(const profile::DeviceProfile& profile, unsigned id, services::State state) {
  DeviceView view;
  view.name = {"device " + std::to_string(id),
               "device " + std::to_string(id) + " (/dev/ttyUSB0 slave " + std::to_string(id) + ")"};
  // The view keeps only the address, so the caller's profile has to outlive it.
  view.profile = &profile;
  view.state.device = id;
  view.state.state = state;
  view.round = 5;
  view.last_round = services::WallTime(std::chrono::seconds(1797622265));
  view.record.assign(profile.record_size, 0);
  for (const profile::ValueInfo& value : profile.values) {
    view.values.emplace_back(value.name, "12.5 l/s");
  }
  view.alarms = {{"pump_dry_1", {"dry run", false}}};
  view.status_on = {"pump_0"};
  // Reads last_round, which therefore has to be set before this.
  view.Sample(*view.last_round, rtu::Counters{});
  return view;
}

TEST(ScreenBlock, KeepsItsHeightInEveryStateAndFitsItsWidth) {
  const profile::DeviceProfile profile = Profile();
  const services::State states[] = {services::State::kNoData, services::State::kCurrent,
                                    services::State::kStale, services::State::kNoReply,
                                    services::State::kPortLost};
  for (const std::size_t width : {30U, 80U, 100U, 120U, 200U}) {
    // Starts again for each width: blocks are compared with one another only at the same width, as
    // a narrow one may need more lines.
    std::size_t height = 0;
    for (const services::State state : states) {
      for (const bool fresh : {true, false}) {
        DeviceView view = Device(profile, 1, state);
        view.state.since = view.last_round;
        view.state.cycles_abandoned = 12;
        view.state.next_try_s = 30.0;
        if (!fresh) {
          // Before any round: no record, no counters; then a long error.
          DeviceView first;
          first.name = view.name;
          first.profile = &profile;
          first.state = view.state;
          // Drops the record, values, alarms and counters that Device() filled in, but keeps the
          // name and the state with its times and abandoned cycles.
          view = first;
          view.last_error =
              "20:31:05.123 timeout: timeout reading 49 registers from 5951 of slave 4, attempt 3";
        }
        const std::vector<std::string> block = view::ScreenBlock(view, width);
        SCOPED_TRACE(Joined(block));
        // The first block at a width, fresh and in kNoData, sets the height that the other nine
        // have to match.
        height = height == 0 ? block.size() : height;
        EXPECT_EQ(block.size(), height) << services::StateName(state) << " at " << width;
        for (const std::string& line : block) {
          EXPECT_LE(Columns(line), width) << line;
        }
      }
    }
  }
}

TEST(ScreenBlock, ALongErrorWrapsAtWords) {
  const profile::DeviceProfile profile = Profile();
  DeviceView view = Device(profile, 4, services::State::kNoReply);
  view.last_error =
      "20:31:05.123 timeout: timeout reading 49 registers from 5951 of slave 4, attempt 3";
  const std::string block = Joined(view::ScreenBlock(view, 80));
  // The label leaves 66 of 80 columns. The text up to "of" takes 63, and " slave" would make it
  // 69, so the break falls there and the next line starts behind 14 blanks.
  EXPECT_NE(block.find("  last error  20:31:05.123 timeout: timeout reading 49 registers from "
                       "5951 of\n              slave 4, attempt 3\n"),
            std::string::npos)
      << block;
}

// Devices 1 to count, every fourth without current data.
struct Fleet {
  // The views point at this object's own profile, so a copied Fleet would hold views of the one it
  // was copied from.
  explicit Fleet(std::size_t count) {
    for (std::size_t i = 1; i <= count; ++i) {
      devices.push_back(Device(profile, static_cast<unsigned>(i),
                               i % 4 == 0 ? services::State::kNoReply : services::State::kCurrent));
    }
  }
  view::ScreenContent Content() const {
    // The time given here is 35 seconds after the last round that Device() sets, 1797622300
    // against 1797622265.
    view::ScreenContent content{"devhost  heading",
                                {"upstream mqtt://broker:1883 connected"},
                                {},
                                services::WallTime(std::chrono::seconds(1797622300))};
    for (const DeviceView& device : devices) {
      // Points into the vector: the content is good only while the Fleet lives and its devices are
      // not added to.
      content.devices.push_back(&device);
    }
    return content;
  }
  profile::DeviceProfile profile = Profile();
  std::vector<DeviceView> devices;
};

// The row of the device's table line: its name and its state, or -1.
int TableRow(const std::vector<std::string>& lines, const DeviceView& device) {
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const std::string& line = lines[row];
    // The blank after the name keeps "device 1" from matching "device 10". The heading of a
    // device's block starts the same way, so the state has to be on the line too.
    if (line.rfind(device.name.name + " ", 0) == 0 &&
        line.find(services::StateName(device.state.state)) != std::string::npos) {
      return static_cast<int>(row);
    }
  }
  return -1;
}

TEST(ScreenLines, NeverOutgrowTheTerminalAndShowEveryStateWhereAsked) {
  const struct {
    unsigned columns;
    unsigned rows;
    std::size_t devices;
    bool every_state;  // each device's state must be on the screen
  } cases[] = {
      {80, 24, 1, true},    {80, 24, 4, true},   {120, 40, 16, true}, {100, 40, 4, true},
      {200, 60, 16, true},  {80, 24, 16, false}, {40, 10, 4, false},  {20, 3, 16, false},
      {120, 40, 40, false}, {1, 1, 4, false},
  };
  for (const auto& c : cases) {
    const Fleet fleet(c.devices);
    // Rows go first here, while the cases name columns first.
    const std::vector<std::string> lines = view::ScreenLines(fleet.Content(), {c.rows, c.columns});
    SCOPED_TRACE(Joined(lines));
    SCOPED_TRACE(std::to_string(c.devices) + " devices in " + std::to_string(c.columns) + "x" +
                 std::to_string(c.rows));
    EXPECT_LE(lines.size(), c.rows);
    for (const std::string& line : lines) {
      EXPECT_LE(Columns(line), c.columns) << line;
    }
    // Several devices have their states looked for in the table; a single one has it looked for in
    // its block, below.
    if (c.every_state && c.devices > 1) {
      for (const DeviceView& device : fleet.devices) {
        EXPECT_GE(TableRow(lines, device), 0) << device.name.name;
      }
    }
    // Device 1 is not a fourth one, so its state is current.
    if (c.every_state && c.devices == 1) {
      EXPECT_NE(Joined(lines).find("  state       current"), std::string::npos);
    }
  }
}

TEST(ScreenLines, DetailsOfDevicesInTroubleFirstAndSayHowManyAreLeftOut) {
  const Fleet fleet(4);
  const std::string screen = Joined(view::ScreenLines(fleet.Content(), {40, 80}));
  // Device 4 has no reply: its block comes first, then device 1's.
  const std::size_t fourth = screen.find("\ndevice 4 (/dev/ttyUSB0 slave 4)\n");
  const std::size_t first = screen.find("\ndevice 1 (/dev/ttyUSB0 slave 1)\n");
  ASSERT_NE(fourth, std::string::npos) << screen;
  ASSERT_NE(first, std::string::npos) << screen;
  EXPECT_LT(fourth, first) << screen;
  EXPECT_EQ(screen.find("\ndevice 2 (/dev/ttyUSB0"), std::string::npos) << screen;
  // Of four devices, the blocks of 4 and 1 are shown, which leaves 2 and 3 to be counted here.
  EXPECT_NE(screen.find("(the details of 2 devices need a taller terminal)\n"), std::string::npos)
      << screen;
}

TEST(ScreenLines, ATableRowShowsTheNameStateAlarmsAndReadingsOnlyWhileCurrent) {
  Fleet fleet(4);
  // Eight columns wide, as "device 2" is, though it has more bytes: padding counted in bytes would
  // shift this row's state.
  fleet.devices[0].name.name = "north " + kWide;
  const std::vector<std::string> lines = view::ScreenLines(fleet.Content(), {24, 80});
  SCOPED_TRACE(Joined(lines));
  ASSERT_GE(lines.size(), 7U);
  EXPECT_EQ(lines[2].rfind("device    state        alarms", 0), 0U);
  EXPECT_EQ(lines[3].rfind("north " + kWide + "  current           1", 0), 0U);
  // Compared whole, so without a reply the row has to end at the dash, with no readings and no
  // blanks after it.
  EXPECT_EQ(lines[6], "device 4  no reply          -");
}

}  // namespace
