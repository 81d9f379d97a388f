// The served image, read back by an independent master (mbpoll).
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "sim/holding_registers.h"
#include "sim_harness.h"

namespace {

struct LineCase {
  const char* name;
  std::vector<std::string> sim_args;
  std::string mbpoll_args;
};
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

// mbpoll's references are 1-based: register R is reference R + 1.
RegisterValues ReadWithMbpoll(const std::string& args, const sim::RegisterRange& range,
                              const std::string& port) {
  // -1 polls once and exits, and 2>&1 brings error text into the same pipe. Register 12, for
  // example, is asked for as -r 13.
  const std::string command = "mbpoll -m rtu -t 4:hex -1 -o 2 " + args + " -r " +
                              std::to_string(range.first + 1) + " -c " +
                              std::to_string(range.count) + " " + port + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    // Records the failure and returns by hand, as the fatal GoogleTest macros cannot be used in a
    // function that returns a value.
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  // Picks out value lines such as [13]: 0x0113; other text that mbpoll prints does not match and
  // is passed over.
  const std::regex value_line(R"(^\[(\d+)\]:\s+0x([0-9A-Fa-f]{4})\s*$)");
  RegisterValues read;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::cmatch match;
    std::string text(line);
    // On a line of nothing but line ends the search gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased.
    text.erase(text.find_last_not_of("\r\n") + 1);
    if (std::regex_match(text.c_str(), match, value_line)) {
      // Undoes the 1-based reference: [13]: 0x0113 is stored as register 12 with value 275.
      read[static_cast<std::uint16_t>(std::stoi(match[1]) - 1)] =
          static_cast<std::uint16_t>(std::stoi(match[2], nullptr, 16));
    }
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return read;
}

class MbpollImageTest : public testing::TestWithParam<LineCase> {};

TEST_P(MbpollImageTest, EveryRangeMatchesTheImage) {
  const RegisterValues image = PatternImage();
  std::vector<std::string> args{"--registers", WriteTempFile("image.json", ImageJson(image))};
  args.insert(args.end(), GetParam().sim_args.begin(), GetParam().sim_args.end());
  RunningSim sim(args);

  for (const sim::RegisterRange& range : sim::kHoldingRegisters) {
    // Holds this range alone; comparing whole maps fails on a missing or surplus register as well
    // as on a wrong value.
    RegisterValues expected;
    for (std::uint16_t i = 0; i < range.count; ++i) {
      const auto reg = static_cast<std::uint16_t>(range.first + i);
      expected[reg] = image.at(reg);
    }
    EXPECT_EQ(ReadWithMbpoll(GetParam().mbpoll_args, range, sim.port()), expected)
        << "range at " << range.first;
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, MbpollImageTest,
                         testing::Values(LineCase{"Defaults", {}, "-a 1 -b 9600 -P none"},
                                         LineCase{"Slave17Even2Stop",
                                                  {"--slave", "17", "--baud", "19200", "--parity",
                                                   "even", "--stop-bits", "2"},
                                                  "-a 17 -b 19200 -P even -s 2"}),
                         CaseName());

}  // namespace
