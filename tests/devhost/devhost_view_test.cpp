// The console against the simulator, as a log through a pipe and as the
// status screen in a real terminal (tmux): before any record, a slave that
// does not answer, a port that goes away and comes back, a stale record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devhost_harness.h"
#include "temp_dir.h"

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
  explicit Tmux(const std::string& command) : socket_("devhost-view-" + std::to_string(getpid())) {
    Output(Base() + " new-session -d -x 80 -y 40 -s view " + Shell(command));
  }
  ~Tmux() { Output(Base() + " kill-server 2>/dev/null"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string Screen() const { return Output(Base() + " capture-pane -p -t view"); }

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

}  // namespace
