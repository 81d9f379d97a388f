// The console against the simulator, as a log through a pipe and as the
// status screen in a real terminal (tmux): before any record, a slave that
// does not answer, a port that goes away and comes back, a stale record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devhost_harness.h"
#include "temp_dir.h"
#include "view/text_layout.h"

namespace {

using std::chrono::seconds;

std::string Quoted(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& arg : argv) {
    command += " '" + arg + "'";
  }
  return command;
}

// What a command writes on standard output.
std::string Output(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      out.append(buffer, got);
    }
    pclose(pipe);
  }
  return out;
}

// Polls what read() returns until it holds text; the last text read.
template <typename Read>
std::string WaitFor(Read read, const std::string& text, seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  std::string seen = read();
  while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seen = read();
  }
  return seen;
}

// text matched literally in a regular expression.
std::string Literal(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

std::vector<std::string> DeviceArgs(const std::string& port) {
  return {"--port", port, "--interval", "0.2", "--timeout", "100"};
}

TEST(DevhostView, LogNamesNoReplyThenPortLostAndBackWithoutInventedNumbers) {
  const std::string link = TempPath("view-log-line");
  const std::string log = TempPath("view.log");
  // The simulator answers as slave 2; devhost asks slave 1.
  auto sim = std::make_unique<RunningSim>(std::vector<std::string>{"--link", link, "--slave", "2"});
  ChildProcess devhost(
      {"sh", "-c",
       "exec" + Quoted(DevhostCommand(DeviceArgs(link))) + " >'" + log + "' 2>/dev/null"});
  const auto read = [&log] { return ReadBytes(log); };
  const std::string name = "device 1 (" + link + " slave 1)";

  std::string seen = WaitFor(read, name + " no reply since ", seconds(10));
  EXPECT_NE(seen.find(name + " no data yet\n"), std::string::npos) << seen;
  EXPECT_TRUE(std::regex_search(
      seen,
      std::regex(Literal(name) + R"( no reply since \d\d:\d\d:\d\d\.\d{3}, 1 cycle abandoned, )"
                                 R"(next try in \d+ s)")))
      << seen;
  EXPECT_EQ(seen.find(" round "), std::string::npos) << "no record was read: " << seen;
  EXPECT_EQ(seen.find("values:"), std::string::npos) << seen;

  sim->Stop(SIGTERM);
  seen = WaitFor(read, name + " port lost since ", seconds(10));
  ASSERT_NE(seen.find(name + " port lost since "), std::string::npos) << seen;
  EXPECT_NE(seen.find(name + " port: lost "), std::string::npos) << seen;

  sim = std::make_unique<RunningSim>(std::vector<std::string>{"--link", link});
  seen = WaitFor(read, name + " round 1: engine ", seconds(20));
  EXPECT_NE(seen.find(name + " no data yet, port back at "), std::string::npos) << seen;
  EXPECT_NE(seen.find(name + " current\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find(name + " round 1: engine "), std::string::npos) << seen;
  const int status = devhost.Finish(SIGTERM, seconds(10));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A missing adapter is retried while the healthy device is polled, and used once it is there.
TEST(DevhostView, PortMissingAtStartIsRetriedWhileOthersArePolled) {
  RunningSim healthy({});
  const std::string later = TempPath("plugged-in-later");
  const std::string config = WriteTempFile(
      "missing-port.json", R"({"devices": [{"port": ")" + later + R"(", "device-id": 1},)" +
                               R"( {"port": ")" + healthy.port() + R"(", "device-id": 2}]})");
  const std::string log = TempPath("missing-port.log");
  ChildProcess devhost({"sh", "-c",
                        "exec" + Quoted(DevhostCommand({"--config", config, "--interval", "0.2"})) +
                            " >'" + log + "' 2>/dev/null"});
  const auto read = [&log] { return ReadBytes(log); };
  const std::string missing = "device 1 (" + later + " slave 1)";
  const std::string other = "device 2 (" + healthy.port() + " slave 1)";

  std::string seen = WaitFor(read, other + " round 3: ", seconds(10));
  EXPECT_NE(seen.find(missing + " port: cannot open " + later), std::string::npos) << seen;
  EXPECT_NE(seen.find(missing + " port lost since "), std::string::npos) << seen;
  EXPECT_NE(seen.find(other + " round 3: "), std::string::npos) << seen;

  RunningSim plugged_in({"--link", later});
  seen = WaitFor(read, missing + " round 1: ", seconds(20));
  EXPECT_NE(seen.find(missing + " no data yet, port back at "), std::string::npos) << seen;
  EXPECT_NE(seen.find(missing + " round 1: "), std::string::npos) << seen;
  const int status = devhost.Finish(SIGTERM, seconds(10));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// One interval longer than the freshness: the record turns stale in between.
TEST(DevhostView, LogSaysWhenTheRecordTurnsStaleAndCurrentAgain) {
  RunningSim sim({});
  const RunResult run = RunToEnd(
      DevhostCommand({"--port", sim.port(), "--interval", "61", "--rounds", "2"}), seconds(100));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
  const std::string name = "device 1 (" + sim.port() + " slave 1)";
  const std::size_t first = run.out.find(name + " round 1: ");
  const std::size_t stale = run.out.find(name + " stale, last round ");
  const std::size_t second = run.out.find(name + " round 2: ");
  ASSERT_NE(stale, std::string::npos) << run.out;
  EXPECT_LT(first, stale) << run.out;
  EXPECT_LT(stale, second) << run.out;
  EXPECT_NE(run.out.find(name + " current\n", stale), std::string::npos) << run.out;
}

// A tmux server of its own, ended with the object.
class Tmux {
 public:
  explicit Tmux(const std::string& command, int columns = 80, int rows = 40)
      : socket_("devhost-view-" + std::to_string(getpid())) {
    Output(Base() + " new-session -d -x " + std::to_string(columns) + " -y " +
           std::to_string(rows) + " -s view " + Shell(command));
  }
  ~Tmux() { Output(Base() + " kill-server 2>/dev/null"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string Screen() const { return Output(Base() + " capture-pane -p -t view"); }
  // The window at a new size, as a user's resize makes it: the program gets SIGWINCH.
  void Resize(int columns, int rows) const {
    Output(Base() + " resize-window -t view -x " + std::to_string(columns) + " -y " +
           std::to_string(rows));
  }
  // The process the pane runs: the program itself when the command starts with exec.
  pid_t PanePid() const {
    return static_cast<pid_t>(
        std::stol(Output(Base() + " display-message -p -t view '#{pane_pid}'")));
  }
  // The lines that scrolled off the pane into its history.
  std::string HistoryLines() const {
    return Output(Base() + " display-message -p -t view '#{history_size}'");
  }

 private:
  std::string Base() const { return "tmux -L '" + socket_ + "' -f /dev/null"; }
  static std::string Shell(const std::string& command) {
    std::string quoted = "'";
    for (const char c : command) {
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
  }

  std::string socket_;
};

// Ended or a zombie no one reaps.
bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) {
    return true;
  }
  const std::size_t state = line.rfind(')') + 2;
  return state < line.size() && line[state] == 'Z';
}

// A closed terminal hangs up: devhost stops as the programs of a terminal do,
// and takes no SIGHUP of the kernel's for a reload.
TEST(DevhostView, ClosingItsTerminalStopsIt) {
  if (Output("command -v tmux").empty()) {
    GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
  }
  RunningSim sim({});
  auto tmux = std::make_unique<Tmux>(
      "exec" + Quoted(DevhostCommand({"--port", sim.port(), "--interval", "0.5"})));
  WaitFor([&tmux] { return tmux->Screen(); }, "current", seconds(15));
  const pid_t devhost = tmux->PanePid();
  ASSERT_FALSE(Gone(devhost));
  tmux.reset();
  for (int i = 0; i < 50 && !Gone(devhost); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(Gone(devhost)) << "devhost outlived its terminal";
  if (!Gone(devhost)) {
    kill(devhost, SIGKILL);
  }
}

TEST(DevhostView, ScreenRedrawsOneBlockInPlaceInATerminal) {
  if (Output("command -v tmux").empty()) {
    GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
  }
  const std::string link = TempPath("view-screen-line");
  auto sim = std::make_unique<RunningSim>(std::vector<std::string>{"--link", link, "--slave", "2"});
  // No --view: a terminal gets the screen by itself.
  Tmux tmux("exec" + Quoted(DevhostCommand(DeviceArgs(link))) + "; sleep 30");
  const auto read = [&tmux] { return tmux.Screen(); };
  const std::string name = "device 1 (" + link + " slave 1)";

  std::string screen = WaitFor(read, "no reply since", seconds(10));
  EXPECT_NE(screen.find(name), std::string::npos) << screen;
  EXPECT_NE(screen.find("no reply since"), std::string::npos) << screen;
  EXPECT_NE(screen.find("(no record read yet)"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("engine"), std::string::npos) << "nothing was read: " << screen;
  EXPECT_EQ(screen.find("rvSize"), std::string::npos) << "the plug-in's lines stay off: " << screen;

  sim->Stop(SIGTERM);
  screen = WaitFor(read, "port lost since", seconds(10));
  EXPECT_NE(screen.find("port lost since"), std::string::npos) << screen;

  sim = std::make_unique<RunningSim>(std::vector<std::string>{"--link", link});
  screen = WaitFor(read, "Generator voltage L1-N", seconds(20));
  EXPECT_NE(screen.find("  state       current"), std::string::npos) << screen;
  EXPECT_NE(screen.find("engine "), std::string::npos) << screen;
  EXPECT_NE(screen.find("Generator voltage L1-N"), std::string::npos) << screen;
  EXPECT_NE(screen.find("last min    sent"), std::string::npos) << screen;
  EXPECT_NE(screen.find("in total    sent"), std::string::npos) << screen;
  // Redrawn in place: the device's block appears once, under the heading.
  std::istringstream lines(screen);
  std::string heading;
  std::getline(lines, heading);
  EXPECT_EQ(heading.rfind("devhost  ", 0), 0U) << screen;
  std::size_t blocks = 0;
  for (std::size_t at = 0; (at = screen.find(name, at)) != std::string::npos; ++at) {
    ++blocks;
  }
  EXPECT_EQ(blocks, 1U) << screen;
}

// The table's rows of the four devices below, each with its state.
const std::regex& EveryState() {
  static const std::regex rows(std::string("\n") + "\xE5\x8C\x97" +
                               R"( genset +current[^\n]*\ndevice 2 +current[^\n]*\n)"
                               R"(device 3 +current[^\n]*\ndevice 4 +no reply)");
  return rows;
}

// Four devices, one named, in 80x24 and after resizes while running: every
// device's state stays on a screen of the terminal's size, nothing scrolls
// into the history, and the log view names the device too.
TEST(DevhostView, ScreenOfFourDevicesFitsTheTerminalThroughResizes) {
  if (Output("command -v tmux").empty()) {
    GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
  }
  const std::string link = TempPath("view-bus-line");
  RunningSim sim(
      {"--link", link, "--config", WriteTempFile("bus.json", R"({"slaves": [{"slave": "1-3"}]})")});
  const std::string name = "\xE5\x8C\x97 genset";  // 北 genset
  std::string devices;
  for (int slave = 1; slave <= 4; ++slave) {
    devices += std::string(devices.empty() ? "" : ",") + R"({"port": ")" + link +
               R"(", "slave": )" + std::to_string(slave) + R"(, "device-id": )" +
               std::to_string(slave) + (slave == 1 ? R"(, "name": ")" + name + "\"" : "") + "}";
  }
  const std::string config = WriteTempFile("devices.json", R"({"devices": [)" + devices + "]}");
  Tmux tmux(
      "exec" +
          Quoted(DevhostCommand({"--config", config, "--interval", "0.3", "--timeout", "100"})) +
          "; sleep 30",
      80, 24);
  const auto read = [&tmux] { return tmux.Screen(); };
  const auto expect_every_state = [](const std::string& screen, std::size_t columns,
                                     std::size_t rows) {
    std::istringstream in(screen);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    EXPECT_EQ(lines.size(), rows);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("devhost  ", 0), 0U);
    for (const std::string& line : lines) {
      EXPECT_LE(view::Columns(line), columns) << line;
    }
    EXPECT_TRUE(std::regex_search(screen, EveryState()));
  };

  std::string screen = WaitFor(read, "no reply", seconds(15));
  const auto until = std::chrono::steady_clock::now() + seconds(15);
  while (!std::regex_search(screen, EveryState()) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    screen = read();
  }
  SCOPED_TRACE(screen);
  expect_every_state(screen, 80, 24);
  // The block of the device in trouble, whose place is its name's.
  EXPECT_NE(screen.find("\ndevice 4 (" + link + " slave 4)\n"), std::string::npos);
  for (const auto& [columns, rows] : {std::pair{120, 40}, std::pair{60, 20}, std::pair{80, 24}}) {
    tmux.Resize(columns, rows);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screen = tmux.Screen();
    SCOPED_TRACE(screen);
    expect_every_state(screen, static_cast<std::size_t>(columns), static_cast<std::size_t>(rows));
  }
  EXPECT_EQ(tmux.HistoryLines(), "0\n") << "frames scrolled into the history";
}

// Between rounds nothing else redraws: the resize itself does.
TEST(DevhostView, AResizeAloneRedrawsTheScreen) {
  if (Output("command -v tmux").empty()) {
    GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
  }
  RunningSim sim({});
  Tmux tmux(
      "exec" + Quoted(DevhostCommand({"--port", sim.port(), "--interval", "60"})) + "; sleep 30",
      80, 24);
  const std::string wide = "Generator voltage L3-N";  // the third of a row 120 columns wide
  std::string screen = WaitFor([&tmux] { return tmux.Screen(); }, "Engine speed", seconds(15));
  ASSERT_NE(screen.find("Engine speed"), std::string::npos) << screen;
  const std::regex three_a_row("L2-N [^\n]*" + wide);
  EXPECT_FALSE(std::regex_search(screen, three_a_row)) << screen;
  tmux.Resize(120, 40);
  // The old screen has the text too: wait for the new one's rows.
  const auto until = std::chrono::steady_clock::now() + seconds(3);
  while (!std::regex_search(screen, three_a_row) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    screen = tmux.Screen();
  }
  EXPECT_TRUE(std::regex_search(screen, three_a_row)) << screen;
}

TEST(DevhostView, TheLogNamesANamedDevice) {
  RunningSim sim({});
  const std::string config = WriteTempFile(
      "named.json", R"({"devices": [{"port": ")" + sim.port() + R"(", "name": "north genset"}]})");
  const RunResult run =
      RunToEnd(DevhostCommand({"--config", config, "--rounds", "1"}), seconds(20));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
  EXPECT_NE(run.out.find(" north genset (device 1, " + sim.port() + " slave 1) round 1: engine "),
            std::string::npos)
      << run.out;
}

}  // namespace
