// devhost scan on a pseudo-terminal and through both kinds of TCP link against
// the multi-slave simulator.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <sstream>

#include "devhost_harness.h"

namespace {

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

RunResult Scan(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"scan"};
  command.insert(command.end(), args.begin(), args.end());
  return RunToEnd(DevhostCommand(command), std::chrono::seconds(60));
}

// The lines of the output that report an answering slave.
std::vector<std::string> AnswerLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("slave ", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Slaves 2, 5, 7 and 9 play the day from 0, 30, 60 and 90 s; 9 is there but silent.
class ScanPtyTest : public testing::Test {
 protected:
  RunningSim sim_{{"--slave", "2,5,7", "--config",
                   WriteTempFile("bus.json", R"({"slaves": [{"slave": 9, "drop-rate": 1}]})")}};
};

// Scans slaves 1-12 at two speeds on port, where only the first is tried
// (kind: "a pseudo-terminal", "a TCP link"); finds exactly 2, 5 and 7.
void ExpectTheThreeFound(const std::string& port, const std::string& kind) {
  const RunResult run = Scan({"--port", port, "--slave", "1-12", "--baud", "9600,19200"});
  EXPECT_EQ(ExitCode(run.status), 0) << run.err;
  EXPECT_NE(
      run.out.find("is " + kind + ": line settings do not matter there, so only 9600 8N1 is tried"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("slaves 1-12 at 9600 8N1, time-out 100 ms: 12 reads, about"),
            std::string::npos)
      << run.out;
  // Each slave's first answer comes at its own time of the built-in day.
  EXPECT_EQ(AnswerLines(run.out), (std::vector<std::string>{
                                      "slave 2 at 9600 8N1: engine stopped (1)",
                                      "slave 5 at 9600 8N1: engine running (7)",
                                      "slave 7 at 9600 8N1: engine running (7)",
                                  }));
  EXPECT_NE(run.out.find("3 answers: slaves 2,5,7 at 9600 8N1, 12 of 12 reads in"),
            std::string::npos)
      << run.out;
}

TEST_F(ScanPtyTest, FindsExactlyTheSlavesThatAnswer) {
  ExpectTheThreeFound(sim_.port(), "a pseudo-terminal");
}

TEST_F(ScanPtyTest, ExitsOneWhenNothingAnswers) {
  const RunResult run = Scan({"--port", sim_.port(), "--slave", "9-11", "--timeout", "30"});
  EXPECT_EQ(ExitCode(run.status), 1) << run.err;
  EXPECT_TRUE(AnswerLines(run.out).empty()) << run.out;
  EXPECT_NE(run.out.find("no slave answered, 3 of 3 reads"), std::string::npos) << run.out;
}

TEST_F(ScanPtyTest, BadInputExitsTwoWithOneLine) {
  const std::vector<std::vector<std::string>> bad = {
      {"--slave", "1-300"},
      {"--baud", "9601"},
      {"--parity", "space"},
      {"--bogus"},
      {"--profile", TempPath("missing.json")},
      {"--port", TempPath("no-such-port")},
  };
  for (std::vector<std::string> args : bad) {
    if (std::find(args.begin(), args.end(), "--port") == args.end()) {
      args.insert(args.begin(), {"--port", sim_.port()});
    }
    const RunResult run = Scan(args);
    EXPECT_EQ(ExitCode(run.status), 2) << args.back() << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("devhost scan: ", 0), 0U) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

// Behind a gateway (tcp://) and a serial device server (rtu+tcp://) alike.
class ScanLinkTest : public testing::TestWithParam<const char*> {
 protected:
  RunningSim sim_{{"--listen", std::string(GetParam()) + "127.0.0.1:0", "--slave", "2,5,7",
                   "--config",
                   WriteTempFile("bus.json", R"({"slaves": [{"slave": 9, "drop-rate": 1}]})")}};
};

TEST_P(ScanLinkTest, FindsExactlyTheSlavesBehindTheLink) {
  ExpectTheThreeFound(sim_.port(), "a TCP link");
}

TEST_P(ScanLinkTest, ALinkNobodyListensOnExitsTwoWithOneLine) {
  const std::string refused = std::string(GetParam()) + "127.0.0.1:1";
  const RunResult run = Scan({"--port", refused});
  EXPECT_EQ(ExitCode(run.status), 2) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find(refused), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Links, ScanLinkTest, testing::Values("tcp://", "rtu+tcp://"),
                         [](const testing::TestParamInfo<const char*>& link) {
                           return std::string(link.index == 0 ? "ModbusTcp" : "RtuOverTcp");
                         });

}  // namespace
