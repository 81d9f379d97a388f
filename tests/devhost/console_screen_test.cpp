// The status screen as a terminal shows it: the console's bytes played on a
// model of a terminal's screen, at one size and after a resize.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "profile/profile_reader.h"
#include "pump_profile.h"
#include "temp_dir.h"
#include "view/console_sink.h"
#include "view/text_layout.h"

namespace {

// What the console's bytes do to a screen: cursor addressing, clearing to the
// end of the row and of the screen, the alternate screen. A newline or text
// past the last column counts as a fault: either would scroll or wrap. As a
// terminal does, after the last column the cursor stays on it, so clearing
// to the end of the row there clears the last character.
class ScreenModel {
 public:
  void Resize(serial::TerminalSize size) {
    size_ = size;
    cells_.resize(size.rows);
    for (std::vector<std::string>& row : cells_) {
      row.resize(size.columns);
    }
  }

  void Play(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      if (bytes[at] == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
        const std::size_t end = bytes.find_first_of("HKJhl", at + 2);
        ASSERT_NE(end, std::string::npos);
        Control(bytes.substr(at + 2, end - at - 2), bytes[end]);
        at = end + 1;
      } else if (bytes[at] == '\n') {
        ++faults_;
        ++at;
      } else {
        std::size_t length = 1;
        while (at + length < bytes.size() && (bytes[at + length] & 0xC0) == 0x80) {
          ++length;
        }
        Put(bytes.substr(at, length));
        at += length;
      }
    }
  }

  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const std::vector<std::string>& cells : cells_) {
      std::string row;
      for (const std::string& cell : cells) {
        row += cell.empty() ? " " : cell == "\x01" ? "" : cell;
      }
      rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    }
    return rows;
  }
  std::string Text() const {
    std::string text;
    for (const std::string& row : Rows()) {
      text += row + "\n";
    }
    return text;
  }
  int faults() const { return faults_; }
  bool alternate() const { return alternate_; }
  int alternate_entered() const { return alternate_entered_; }

 private:
  void Control(const std::string& parameters, char final) {
    if (final == 'H') {
      const std::size_t semicolon = parameters.find(';');
      row_ = std::stoul(parameters.substr(0, semicolon)) - 1;
      column_ = std::stoul(parameters.substr(semicolon + 1)) - 1;
      at_edge_ = false;
    } else if (final == 'K' || final == 'J') {
      for (std::size_t row = row_; row < (final == 'K' ? row_ + 1 : size_.rows); ++row) {
        for (std::size_t column = row == row_ ? column_ : 0; column < size_.columns; ++column) {
          cells_[row][column].clear();
        }
      }
    } else if (parameters == "?1049") {
      alternate_ = final == 'h';
      alternate_entered_ += alternate_ ? 1 : 0;
    }
  }

  void Put(const std::string& character) {
    const std::size_t wide = view::Columns(character);
    if (at_edge_ || row_ >= size_.rows || column_ + wide > size_.columns) {
      ++faults_;
      return;
    }
    cells_[row_][column_] = character;
    if (wide == 2) {
      cells_[row_][column_ + 1] = "\x01";  // the second half of a wide character
    }
    column_ += wide;
    if (column_ == size_.columns) {
      column_ = size_.columns - 1;
      at_edge_ = true;
    }
  }

  serial::TerminalSize size_;
  std::vector<std::vector<std::string>> cells_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  bool at_edge_ = false;  // the last column written: the next character wraps
  int faults_ = 0;
  bool alternate_ = false;
  int alternate_entered_ = 0;
};

class ConsoleScreenTest : public ::testing::Test {
 protected:
  ConsoleScreenTest() {
    profiles_.Assign(1, profile_);
    profiles_.Assign(2, profile_);
    terminal_.Resize(size_);
    sink_ = std::make_unique<view::ConsoleSink>(
        out_, profiles_,
        std::map<unsigned, view::DeviceName>{
            {1, {"north", "north (device 1, /dev/ttyUSB0 slave 1)"}},
            {2, {"device 2", "device 2 (/dev/ttyUSB0 slave 2)"}}},
        view::ViewMode::kScreen, [this] { return size_; });
  }

  // Plays what the sink wrote since the last call.
  void Play() {
    ASSERT_TRUE(out_.Drain(std::chrono::seconds(5)));
    const std::string all = ReadBytes(path_);
    terminal_.Play(all.substr(played_));
    played_ = all.size();
  }

  void Resize(serial::TerminalSize size) {
    size_ = size;
    terminal_.Resize(size);
    sink_->Resized();
  }

  void State(unsigned device, services::State state) {
    services::StateEvent event;
    event.device = device;
    event.state = state;
    sink_->Emit(event);
  }

  profile::DeviceProfile profile_ = profile::ParseProfile(kPumpProfile);
  hosting::DeviceProfiles profiles_{"unused"};
  TempDir dir_;
  std::string path_ = dir_.File("screen");
  services::OutputFile out_{path_};
  serial::TerminalSize size_{24, 80};
  ScreenModel terminal_;
  std::size_t played_ = 0;
  std::unique_ptr<view::ConsoleSink> sink_;
};

TEST_F(ConsoleScreenTest, FramesOverwriteTheLastWithoutScrollingAndFitAResize) {
  const std::string long_reason(150, 'x');
  sink_->Emit(services::UpstreamEvent{"mqtt://broker:1883", services::UpstreamState::kDown,
                                      "connection lost " + long_reason, 3, 0});
  State(1, services::State::kCurrent);
  State(2, services::State::kNoReply);
  Play();
  std::string screen = terminal_.Text();
  EXPECT_EQ(screen.rfind("devhost  ", 0), 0U) << screen;
  EXPECT_NE(screen.find(long_reason.substr(0, 60)), std::string::npos) << screen;
  EXPECT_NE(screen.find("\nnorth     current"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\ndevice 2  no reply"), std::string::npos) << screen;

  // A shorter frame leaves nothing of the longer one behind.
  sink_->Emit(
      services::UpstreamEvent{"mqtt://broker:1883", services::UpstreamState::kConnected, "", 0, 0});
  Play();
  screen = terminal_.Text();
  EXPECT_EQ(screen.find("xxxxx"), std::string::npos) << screen;

  for (const serial::TerminalSize size :
       {serial::TerminalSize{40, 120}, serial::TerminalSize{12, 40}, serial::TerminalSize{3, 20}}) {
    Resize(size);
    Play();
    screen = terminal_.Text();
    SCOPED_TRACE(screen);
    EXPECT_EQ(screen.rfind("devhost  ", 0), 0U);
    for (const std::string& row : terminal_.Rows()) {
      EXPECT_LE(view::Columns(row), size.columns) << row;
    }
  }
  EXPECT_EQ(terminal_.faults(), 0) << "a newline or text past the edge";
  EXPECT_TRUE(terminal_.alternate());
  EXPECT_EQ(terminal_.alternate_entered(), 1);

  // The terminal's own screen comes back when the sink goes.
  sink_.reset();
  Play();
  EXPECT_FALSE(terminal_.alternate());
}

TEST_F(ConsoleScreenTest, ARowAsWideAsTheTerminalKeepsItsLastCharacter) {
  // The heading is exactly as wide as the terminal.
  Resize({24, 54});
  State(1, services::State::kCurrent);
  Play();
  const std::string heading = terminal_.Rows()[0];
  EXPECT_EQ(view::Columns(heading), 54U) << heading;
  EXPECT_EQ(heading.back(), ')') << heading;
  EXPECT_EQ(terminal_.faults(), 0);
}

}  // namespace
