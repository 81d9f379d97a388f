// The command line, the own terminal and its link, shutdown, --port.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "sim_harness.h"

namespace {

// -1 lies outside the exit codes 0 to 255 and stands for a child that was killed or never reaped.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

TEST(CommandLineTest, HelpDocumentsEveryFlag) {
  const RunResult run = RunToEnd(SimCommand({"--help"}));
  EXPECT_EQ(ExitCode(run.status), 0);
  for (const char* flag :
       {"--port",        "--baud",          "--parity",      "--stop-bits",    "--slave",
        "--config",      "--link",          "--registers",   "--scenario",     "--time-scale",
        "--time-offset", "--serve-log",     "--drop-rate",   "--corrupt-rate", "--noise-rate",
        "--delay-ms",    "--silence-after", "--silence-for", "--line-rate",    "--seed",
        "--help"}) {
    // The added space makes the whole name count; a longer flag that merely begins with it does
    // not match.
    EXPECT_NE(run.out.find(std::string(flag) + " "), std::string::npos) << flag;
  }
}

// The seed matters only to random faults; without them the simulator stays quiet.
TEST(CommandLineTest, SeedIsPrintedOnlyWithRandomFaults) {
  // A delay is a fault too, but not a random one, so it must not bring up the seed.
  const struct {
    std::vector<std::string> args;
    bool seed_line;
  } cases[] = {
      {{}, false},
      {{"--delay-ms", "5"}, false},
      {{"--drop-rate", "0.1"}, true},
      {{"--corrupt-rate", "0.1", "--seed", "4"}, true},
      {{"--noise-rate", "0.1"}, true},
  };
  for (const auto& c : cases) {
    ChildProcess sim(SimCommand(c.args));
    // Waiting for the first line lets the simulator get through its start before it is told to
    // stop.
    ASSERT_TRUE(sim.ReadStdoutLine(std::chrono::seconds(5)));
    sim.Finish(SIGTERM, std::chrono::seconds(5));
    // Stderr reads to end of file, which comes only once the simulator has ended.
    const std::string err = sim.Stderr();
    EXPECT_EQ(err.find(", seed ") != std::string::npos, c.seed_line)
        << (c.args.empty() ? "no flags" : c.args.front()) << ": " << err;
  }
}

TEST(CommandLineTest, BadFlagsGiveOneLineAndStatusTwo) {
  // Several values lie just outside their range: slave 0 and 248 around 1 to 247, and seed
  // 4294967296, one more than 32 bits hold. The two silence flags are each given without the
  // other.
  const std::vector<std::vector<std::string>> bad_lines = {
      {"--bogus"},
      {"--baud"},
      {"--baud", "1234"},
      {"--baud", "9600x"},
      {"--parity", "mark"},
      {"--stop-bits", "3"},
      {"--slave", "0"},
      {"--slave", "248"},
      {"--slave", "1-300"},
      {"--slave", "5-2"},
      {"--slave", "1,,2"},
      {"--time-offset", "-1"},
      {"--drop-rate", "1.5"},
      {"--corrupt-rate", "x"},
      {"--noise-rate", "-0.1"},
      {"--delay-ms", "-1"},
      {"--time-scale", "0"},
      {"--seed", "4294967296"},
      {"--silence-after", "3"},
      {"--silence-for", "2"},
      {"--line-rate=1"},
      {"--port", "/dev/null", "--link", "/tmp/x"},
  };
  for (const auto& line : bad_lines) {
    const RunResult run = RunToEnd(SimCommand(line));
    EXPECT_EQ(ExitCode(run.status), 2) << line[0];
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // The complaint must name the flag. For "--line-rate=1" the part from the equals sign on is
    // cut off; without such a sign, find returns npos and the whole word is used.
    EXPECT_NE(run.err.find(line[0].substr(0, line[0].find('='))), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

TEST(CommandLineTest, BadInputFilesGiveStatusOne) {
  const std::string fifo = TempPath("serve-log.fifo");
  mkfifo(fifo.c_str(), 0600);
  // Inputs: a FIFO without a writer used to keep open() waiting, deaf to stop signals.
  const std::string input_fifo = TempPath("input.fifo");
  mkfifo(input_fifo.c_str(), 0600);
  const std::vector<std::vector<std::string>> bad_inputs = {
      {"--registers", "/dev/zero"},  // no regular file, and endless
      {"--registers", input_fifo},
      {"--scenario", input_fifo},
      {"--config", input_fifo},
      {"--serve-log", fifo},  // nobody reads: opening it would wait
      {"--registers", TempPath("missing.json")},
      {"--registers", WriteTempFile("image.json", R"({"100": 1})")},
      {"--scenario", WriteTempFile("scenario.json", R"({"steps": 3})")},
      {"--serve-log", TempPath("no/such/dir/log.jsonl")},
      {"--config", TempPath("missing.json")},
      {"--config", WriteTempFile("bus.json", R"({"slaves": [{"slave": 2, "baud": 19200}]})")},
      {"--port", TempPath("no-such-port")},
  };
  for (const auto& line : bad_inputs) {
    // A run that hangs is killed after 30 s. Its status is then -1, which ExitCode also turns into
    // -1, so the check fails instead of stalling the suite.
    const RunResult run = RunToEnd(SimCommand(line), std::chrono::seconds(30));
    EXPECT_EQ(ExitCode(run.status), 1) << line[0] << " " << line[1];
    // With a start position of 0, rfind can match only at the beginning, so this tests for a
    // prefix.
    EXPECT_EQ(run.err.rfind("igntc-sim: ", 0), 0U) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    if (line[1] == input_fifo || line[1] == "/dev/zero") {
      EXPECT_NE(run.err.find(": not a regular file ("), std::string::npos) << run.err;
    }
  }
}

// The parameter is the signal number, so each stop signal becomes a test with its own simulator.
class StopSignalTest : public testing::TestWithParam<int> {};

TEST_P(StopSignalTest, ExitsCleanlyAndRemovesTheLink) {
  const std::string link = TempPath("controller");
  RunningSim sim({"--link", link});
  // readlink adds no terminating NUL; the zeroed array and the size less one make sure there is
  // one.
  char target[256] = {};
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(sim.port(), target);
  // Opening the link itself shows that it leads to a working line before the simulator is stopped.
  ModbusClient client(link, std::chrono::seconds(1));
  EXPECT_EQ(client.Read(162, 2).error, 0);

  const int status = sim.Stop(GetParam());
  EXPECT_EQ(ExitCode(status), 0) << status;
  struct stat info;
  // lstat looks at the link itself. stat would follow it and also fail on a link whose terminal is
  // gone, hiding one left behind.
  EXPECT_NE(lstat(link.c_str(), &info), 0) << "link left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const testing::TestParamInfo<int>& signal_info) {
                           // sigabbrev_np gives the name without "SIG", so SIGINT becomes "SigINT"
                           // in the test name.
                           return std::string("Sig") + sigabbrev_np(signal_info.param);
                         });

// A pseudo-terminal pair made by socat stands in for a real serial line.
TEST(PortTest, ServesAnExistingSerialPort) {
  const std::string slave_end = TempPath("sim-end");
  const std::string master_end = TempPath("master-end");
  // The simulator gets one end and the client the other. Raw mode without echo matters because
  // Modbus frames are binary: terminal processing could alter bytes or send them back.
  ChildProcess socat(
      {"socat", "pty,raw,echo=0,link=" + slave_end, "pty,raw,echo=0,link=" + master_end});
  // socat creates the links some time after it starts, so this waits for both, for up to 200
  // rounds of 10 ms, about 2 s.
  for (int i = 0;
       i < 200 && (access(slave_end.c_str(), F_OK) != 0 || access(master_end.c_str(), F_OK) != 0);
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  RunningSim sim({"--port", slave_end, "--registers",
                  WriteTempFile("image.json", R"({"12": 281, "314": 1500})")});
  // With --port the reported port is the given path, not a terminal of the simulator's own.
  EXPECT_EQ(sim.port(), slave_end);
  ModbusClient client(master_end, std::chrono::seconds(1));
  EXPECT_EQ(client.Read(12, 1).values, std::vector<std::uint16_t>{281});
  EXPECT_EQ(client.Read(314, 1).values, std::vector<std::uint16_t>{1500});
  socat.Finish(SIGTERM, std::chrono::seconds(5));
}

}  // namespace
